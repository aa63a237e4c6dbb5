import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS } from '../../state/settings';
import { createCaptionsStore } from '../../state/stores/captions';
import { displayedState, floatingSnapshot } from '../live/floatingSnapshot';
import { sentence } from '../live/testing/liveDeps';
import { INITIAL_SNAPSHOT, readSnapshot } from './snapshot';

describe('the published snapshot', () => {
  it('carries the last four lines, a line in the target language without translation, and the live text', () => {
    const captions = createCaptionsStore(() => 0);
    ['a', 'b', 'c', 'd'].forEach((id) => captions.getState().commit(sentence(id, { translation: `T${id}` })));
    captions.getState().commit(sentence('z', { source: '中文', sourceLang: 'zh' }));
    captions.getState().setLive('spoken', 1);
    const snapshot = floatingSnapshot(captions.getState(), { state: 'live', stopping: false, reconnectPlanned: false }, DEFAULT_SETTINGS, null);
    expect(snapshot.lines.map((line) => line.id)).toEqual(['b', 'c', 'd', 'z']);
    expect(snapshot.lines[3]).toEqual({ id: 'z', source: '中文', sourceLang: 'zh', translation: null, gap: false });
    expect(snapshot.live).toEqual({ text: 'spoken', translation: '' });
    expect(readSnapshot(JSON.parse(JSON.stringify(snapshot)))).toEqual(snapshot);
  });

  it.each([
    ['idle', false, false, 'idle'],
    ['live', true, false, 'idle'],
    ['reconnecting', false, true, 'live'],
    ['reconnecting', false, false, 'reconnecting'],
    ['paused', false, false, 'paused'],
  ] as const)('shows %s (stopping %s, planned %s) as %s', (state, stopping, reconnectPlanned, shown) => {
    expect(displayedState({ state, stopping, reconnectPlanned })).toBe(shown);
  });
});

describe('reading a published snapshot', () => {
  it.each<[string, unknown]>([
    ['nothing', undefined],
    ['a string', 'live'],
    ['an empty object', {}],
  ])('gives the initial state for %s', (_, value) => expect(readSnapshot(value)).toEqual(INITIAL_SNAPSHOT));

  it('drops malformed lines and unknown values, keeping at most four lines', () => {
    const lines = [{ id: 1 }, null, ...['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, source: id, translation: 7, gap: 'yes' }))];
    const read = readSnapshot({ state: 'dancing', theme: 'neon', language: 'fr', lines, pinned: 'no', stageOn: true, stage: { title: 'T' } });
    expect(read.state).toBe('idle');
    expect(read.theme).toBe('graphite-dark');
    expect(read.language).toBe('zh-CN');
    expect(read.lines.map((line) => line.id)).toEqual(['b', 'c', 'd', 'e']);
    expect(read.lines[0]).toEqual({ id: 'b', source: 'b', translation: null, gap: false });
    expect(read.pinned).toBe(true);
    expect(read.stage).toEqual({ title: 'T', body: '' });
  });
});
