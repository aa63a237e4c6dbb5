import { describe, expect, it } from 'vitest';
import { SentencePipeline } from './pipeline';

function pipeline() {
  let next = 0;
  const p = new SentencePipeline({ newId: () => `id-${(next += 1)}`, wallNow: () => 1_000_000 });
  p.begin();
  return p;
}

describe('sentence pipeline', () => {
  it('stamps ids and wall times from the first frame, and a gap flushes, then starts a paragraph', () => {
    const p = pipeline();
    expect(p.onFrame(400)).toEqual([]);
    const first = p.onSessionEvent({ type: 'asr', event: { type: 'final', text: 'This is the start.', startMs: 500, endMs: 1500 } });
    expect(first).toEqual([
      { type: 'sentence', id: 'id-1', wallMs: 1_000_100, sentence: expect.objectContaining({ source: 'This is the start.', paragraphStart: true, reason: 'punctuation' }) as unknown },
    ]);
    p.onSessionEvent({ type: 'asr', event: { type: 'final', text: 'and then', startMs: 1600, endMs: 2000 } });
    const gap = p.onSessionEvent({ type: 'gap', fromMs: 2000, toMs: 9000 });
    expect(gap.map((out) => out.type)).toEqual(['sentence', 'live', 'gap']);
    expect(gap[0]).toMatchObject({ sentence: { source: 'and then', reason: 'flush', paragraphStart: false } });
    expect(gap[2]).toEqual({ type: 'gap', id: 'id-3', wallMs: 1_001_600, fromMs: 2000, toMs: 9000 });
    // The first sentence after a gap starts a paragraph even right after it.
    const after = p.onSessionEvent({ type: 'asr', event: { type: 'final', text: 'We are back again.', startMs: 9000, endMs: 9500 } });
    expect(after[0]).toMatchObject({ type: 'sentence', sentence: { paragraphStart: true } });
  });

  it('holds silence cuts while reconnecting and flushes on pause', () => {
    const p = pipeline();
    p.onFrame(0);
    p.onSessionEvent({ type: 'asr', event: { type: 'final', text: 'we were saying that', startMs: 0, endMs: 1000 } });
    p.onSessionEvent({ type: 'state', state: 'reconnecting', prev: 'live', reason: 'closed' });
    for (let t = 1000; t <= 20_000; t += 20) expect(p.onFrame(t)).toEqual([]);
    const paused = p.onSessionEvent({ type: 'state', state: 'paused', prev: 'reconnecting', reason: 'manual' });
    expect(paused).toEqual([
      { type: 'sentence', id: 'id-1', wallMs: 1_000_000, sentence: expect.objectContaining({ source: 'we were saying that', reason: 'flush' }) as unknown },
      { type: 'live', text: '', wallMs: null },
    ]);
  });
});
