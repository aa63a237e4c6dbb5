import { describe, expect, it } from 'vitest';
import { createCaptionsStore, type CaptionLine } from './captions';

const line = (id: string, extra: Partial<CaptionLine> = {}): CaptionLine => ({
  id,
  startMs: 0,
  wallMs: 0,
  source: `text ${id}`,
  translation: null,
  expectTranslation: true,
  paragraphStart: false,
  ...extra,
});

function store() {
  let now = 100;
  const captions = createCaptionsStore(() => (now += 1));
  return captions;
}

describe('captions store', () => {
  it('commits with the time and the pending mark, which a gap clears without taking it', () => {
    const captions = store();
    captions.getState().setLive('speaking', 5);
    captions.getState().setPendingMark(true);
    captions.getState().commit(line('gap', { gap: { fromMs: 0, toMs: 10 } }));
    captions.getState().setPendingMark(true);
    captions.getState().commit(line('a'));
    captions.getState().commit(line('b'));
    const { lines, live, pendingMark } = captions.getState();
    expect(lines.map((l) => [l.id, l.bookmarked === true])).toEqual([
      ['gap', false],
      ['a', true],
      ['b', false],
    ]);
    expect(lines.every((l) => typeof l.committedAtMs === 'number')).toBe(true);
    expect(live).toEqual({ text: '', wallMs: null });
    expect(pendingMark).toBe(false);
  });

  it('keeps translations off lines already in the target language', () => {
    const captions = store();
    captions.getState().commit(line('zh', { sourceLang: 'zh', expectTranslation: false }));
    captions.getState().commit(line('en'));
    const before = captions.getState().lines;
    captions.getState().setTranslation('zh', '中文');
    captions.getState().setTranslationFailed('zh', true);
    expect(captions.getState().lines).toBe(before);
    captions.getState().setTranslationFailed('en', true);
    expect(captions.getState().lines[1]).toMatchObject({ translationFailed: true, translation: null });
    captions.getState().setTranslation('en', '英文');
    expect(captions.getState().lines[1]!.translationFailed).toBeUndefined();
    expect(captions.getState().lines[1]!.translation).toBe('英文');
  });

  it('marks with notes and tags in fixed order; unmarking removes both', () => {
    const captions = store();
    captions.getState().commit(line('a'));
    const state = () => captions.getState();
    expect(state().toggleTag('a', 'key')).toBeNull();
    state().setNote('a', 'ignored');
    state().toggleBookmark('a');
    state().setNote('a', 'why?');
    expect(state().toggleTag('a', 'confused')).toBe(true);
    expect(state().toggleTag('a', 'mistranslated')).toBe(true);
    expect(state().lines[0]).toMatchObject({ bookmarked: true, note: 'why?', tags: ['mistranslated', 'confused'] });
    expect(state().toggleTag('a', 'confused')).toBe(false);
    state().toggleBookmark('a');
    expect(state().lines[0]!.note).toBeUndefined();
    expect(state().lines[0]!.tags).toBeUndefined();
    expect(state().lines[0]!.bookmarked).toBe(false);
  });

  it('resolves a backfill gap in place, after lines already recovered for it', () => {
    const captions = store();
    captions.getState().commit(line('g', { gap: { fromMs: 0, toMs: 30_000, backfill: 'pending' } }));
    captions.getState().commit(line('next'));
    expect(captions.getState().resolveBackfill('g', 'pending', 'Recovering…', [line('r1')])).toBe(true);
    expect(captions.getState().resolveBackfill('g', 'done', 'Recovered', [line('r2')])).toBe(true);
    const { lines } = captions.getState();
    expect(lines.map((l) => l.id)).toEqual(['g', 'r1', 'r2', 'next']);
    expect(lines[0]).toMatchObject({ source: 'Recovered', gap: { backfill: 'done' } });
    expect(lines[1]!.backfillOf).toBe('g');
    expect(captions.getState().resolveBackfill('missing', 'done', 'x', [])).toBe(false);
    expect(captions.getState().resolveBackfill('next', 'done', 'x', [])).toBe(false);
  });
});
