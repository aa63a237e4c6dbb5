import { describe, expect, it } from 'vitest';
import type { CaptionLine } from '../../state/stores/captions';
import { rowOpacity } from './fade';
import { barScale, followTarget, nextMeter } from './levelMeter';
import { clampPanelWidth } from './panelWidth';
import { speakerSlot, speakerTags } from './speakers';
import { stepBack, tailStart } from './windowing';

const line = (id: string, fields: Partial<CaptionLine> = {}): CaptionLine => ({
  id,
  startMs: 0,
  wallMs: 0,
  source: id,
  translation: null,
  expectTranslation: false,
  paragraphStart: false,
  ...fields,
});
const gap = (id: string) => line(id, { gap: { fromMs: 0, toMs: 1000 } });

describe('windowed rendering', () => {
  it.each([
    [0, 0],
    [59, 0],
    [119, 0],
    [120, 60],
    [179, 60],
    [500, 420],
  ])('with %i lines rendering starts at %i', (count, start) => {
    expect(tailStart(count)).toBe(start);
    const rendered = count - start;
    if (count >= 60) expect(rendered).toBeGreaterThanOrEqual(60);
    expect(rendered).toBeLessThan(120);
  });

  it.each([
    [420, 120],
    [300, 0],
    [120, 0],
  ])('a step back from %i starts at %i', (start, next) => expect(stepBack(start)).toBe(next));
});

describe('speaker tags', () => {
  it.each<[string, CaptionLine[], string[]]>([
    ['only where the speaker changes', [line('a', { speaker: '1' }), line('b', { speaker: '1' }), line('c', { speaker: '2' })], ['a', 'c']],
    ['not again after a gap between lines of one speaker', [line('a', { speaker: '1' }), gap('g'), line('b', { speaker: '1' })], ['a']],
    ['lines without a speaker neither show nor reset it', [line('a', { speaker: '1' }), line('b'), line('c', { speaker: '1' })], ['a']],
    ['again when a speaker returns', [line('a', { speaker: '1' }), line('b', { speaker: '2' }), line('c', { speaker: '1' })], ['a', 'b', 'c']],
    ['named speakers too', [line('a', { speaker: 'Ana' }), line('b', { speaker: 'Ana' }), line('c', { speaker: 'Ben' })], ['a', 'c']],
  ])('%s', (_, lines, tagged) => {
    expect([...speakerTags(lines).keys()]).toEqual(tagged);
  });

  it.each([
    ['1', 1],
    ['6', 6],
    ['7', 1],
    ['0', 1],
    ['A', (65 - 1) % 6 + 1],
    ['Ab', (65 + 98 - 1) % 6 + 1],
  ])('speaker %s takes colour slot %i', (label, slot) => expect(speakerSlot(label)).toBe(slot));
});

describe('row fading', () => {
  it.each([
    [0, true, 1],
    [1, true, 0.82],
    [2, true, 0.66],
    [3, true, 0.52],
    [4, true, 0.38],
    [40, true, 0.38],
    [40, false, 1],
  ])('a row %i from the newest while following=%s has opacity %f', (distance, following, opacity) =>
    expect(rowOpacity(distance, following)).toBe(opacity),
  );
});

describe('level meter', () => {
  it.each([
    ['below the silence level', 0.01, 0.05, 0],
    ['below 8% of a loud reference', 0.03, 0.5, 0],
    ['at the reference of a loud room', 0.5, 0.5, 1],
  ])('%s: target %f', (_, level, reference, target) => {
    expect(nextMeter(reference, level, 0).target).toBeCloseTo(target, 5);
  });

  it('lets a loud reference decay back toward its floor', () => {
    const later = nextMeter(0.5, 0, 4000).reference;
    expect(later).toBeCloseTo(0.05 + 0.45 * Math.exp(-1), 6);
    expect(nextMeter(0.5, 0, 60_000).reference).toBeCloseTo(0.05, 3);
  });

  it('rises faster than it falls', () => {
    const risen = followTarget(0, 1, 45);
    const fallen = 1 - followTarget(1, 0, 45);
    expect(risen).toBeGreaterThan(fallen);
  });

  it('keeps the bars still with reduced motion', () => {
    expect(barScale(1, 0, 0, true)).toBe(1);
    expect(barScale(0, 123, 90, false)).toBe(0.22);
  });
});

describe('side panel width', () => {
  it.each([
    [360, 1400, 360],
    [100, 1400, 300],
    [900, 1400, 520],
    [500, 850, 450],
    [500, 600, 300],
  ])('%i px asked in a %i px view gives %i px', (width, view, shown) => expect(clampPanelWidth(width, view)).toBe(shown));
});
