import { describe, expect, it } from 'vitest';
import { TranslationAligner } from './aligner';

describe('translation aligner', () => {
  it('joins final chunks of one sentence and shows chunks past the last sentence live', () => {
    const aligner = new TranslationAligner();
    expect(aligner.push({ type: 'translation', text: '这是', refStartMs: 0, final: false })).toEqual([{ type: 'live', text: '这是' }]);
    expect(aligner.addSentence({ id: 's1', startMs: 0, endMs: 2000, translate: true })).toEqual([
      { type: 'live', text: '' },
      { type: 'sentence', id: 's1', text: '这是' },
    ]);
    expect(aligner.push({ type: 'translation', text: '这是第一', refStartMs: 0, final: true })).toEqual([{ type: 'sentence', id: 's1', text: '这是第一' }]);
    expect(aligner.push({ type: 'translation', text: '句话。', refStartMs: 100, final: true })).toEqual([{ type: 'sentence', id: 's1', text: '这是第一句话。' }]);
    expect(aligner.push({ type: 'translation', text: '然后', refStartMs: 2500, final: false })).toEqual([{ type: 'live', text: '然后' }]);
    // A sentence that is not to be translated never reports; the live text is told again after an addition.
    expect(aligner.addSentence({ id: 's2', startMs: 2400, endMs: 2450, translate: false })).toEqual([{ type: 'live', text: '然后' }]);
  });

  it('never lets a reference go back before the last final one', () => {
    const aligner = new TranslationAligner();
    aligner.addSentence({ id: 's1', startMs: 0, endMs: 1000, translate: true });
    aligner.addSentence({ id: 's2', startMs: 1000, endMs: 2000, translate: true });
    aligner.push({ type: 'translation', text: '二', refStartMs: 1200, final: true });
    expect(aligner.push({ type: 'translation', text: '还是二', refStartMs: 100, final: true })).toEqual([{ type: 'sentence', id: 's2', text: '二还是二' }]);
  });

  it('keeps 30 sentences and ignores chunks that refer to older ones', () => {
    const aligner = new TranslationAligner();
    for (let i = 0; i < 31; i += 1) aligner.addSentence({ id: `s${i}`, startMs: i * 1000, endMs: i * 1000 + 900, translate: true });
    expect(aligner.push({ type: 'translation', text: 'old', refStartMs: 100, final: true })).toEqual([]);
    expect(aligner.push({ type: 'translation', text: 'kept', refStartMs: 1100, final: true })).toEqual([{ type: 'sentence', id: 's1', text: 'kept' }]);
  });
});
