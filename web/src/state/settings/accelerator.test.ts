import { describe, expect, it } from 'vitest';
import { isAccelerator, toAccelerator } from './accelerator';

describe('isAccelerator', () => {
  it.each([
    ['Ctrl+Alt+K', true],
    ['Ctrl+K', true],
    ['Alt+7', true],
    ['Ctrl+Alt+Shift+Space', true],
    ['Alt+Shift+Left', true],
    ['Ctrl+F24', true],
    ['F1', true],
    ['Shift+F12', true],
    ['F25', false],
    ['F0', false],
    ['F01', false],
    ['K', false],
    ['Shift+K', false],
    ['Shift+Space', false],
    ['Alt+Ctrl+K', false],
    ['Ctrl+Ctrl+K', false],
    ['Ctrl+Alt', false],
    ['Ctrl+alt+K', false],
    ['Ctrl+Alt+k', false],
    ['Ctrl+Alt+KK', false],
    ['Ctrl+Alt+Enter', false],
    ['Ctrl+Alt+Up', true],
    ['Meta+K', false],
    ['Ctrl++', false],
    ['Ctrl+Alt+K ', false],
    ['', false],
    [null, false],
    [5, false],
  ])('%j -> %s', (value, expected) => {
    expect(isAccelerator(value)).toBe(expected);
  });
});

describe('toAccelerator', () => {
  it.each([
    [{ ctrl: true, alt: true, shift: false, key: 'K' }, 'Ctrl+Alt+K'],
    [{ ctrl: false, alt: true, shift: true, key: 'Down' }, 'Alt+Shift+Down'],
    [{ ctrl: false, alt: false, shift: true, key: 'F3' }, 'Shift+F3'],
    [{ ctrl: false, alt: false, shift: true, key: 'A' }, null],
    [{ ctrl: true, alt: false, shift: false, key: 'Escape' }, null],
  ])('%j -> %s', (combination, expected) => {
    expect(toAccelerator(combination)).toBe(expected);
  });
});
