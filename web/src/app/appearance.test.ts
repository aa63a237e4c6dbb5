import { describe, expect, it } from 'vitest';
import { opaqueHexColor } from './appearance';

describe('opaqueHexColor', () => {
  it.each([
    ['rgb(27, 29, 33)', '#1b1d21'],
    ['rgb(244 245 247)', '#f4f5f7'],
    ['rgba(255, 255, 255, 1)', '#ffffff'],
    ['rgba(0, 0, 0, 0.5)', '#000000'],
    ['rgb(27.6, 0, 300)', '#1c00ff'],
    ['#1B1D21', '#1b1d21'],
    ['  rgb(1, 2, 3)  ', '#010203'],
    ['rgba(0, 0, 0, 0)', null],
    ['rgb(0 0 0 / 0%)', null],
    ['transparent', null],
    ['', null],
    ['color(srgb 1 0 0)', null],
  ])('%j -> %j', (css, hex) => {
    expect(opaqueHexColor(css)).toBe(hex);
  });
});
