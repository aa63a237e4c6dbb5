import { describe, expect, it } from 'vitest';
import type { SessionState } from '../../state/stores/session';
import { followPendingMarks, markPressed, runMarkAction } from './markAction';
import { sentence, testLiveDeps } from './testing/liveDeps';

function setUp(state: SessionState, { speaking = false, lines = [sentence('a'), sentence('b')] } = {}) {
  const { deps } = testLiveDeps();
  const { captions, session, markEditor } = deps;
  session.setState({ state });
  lines.forEach((line) => captions.getState().commit(line));
  if (speaking) captions.getState().setLive('and then', 5);
  const press = () => runMarkAction(session.getState(), captions, markEditor, 42);
  return { captions, session, markEditor, press, line: (id: string) => captions.getState().lines.find((candidate) => candidate.id === id) };
}

describe('the mark action', () => {
  it.each<[string, SessionState, Partial<{ stopping: boolean; preparingContinuation: boolean }>]>([
    ['idle', 'idle', {}],
    ['connecting', 'connecting', {}],
    ['in error', 'error', {}],
    ['stopping', 'live', { stopping: true }],
    ['preparing a continuation', 'live', { preparingContinuation: true }],
  ])('does nothing while %s', (_, state, flags) => {
    const { session, press, captions, markEditor } = setUp(state);
    session.setState(flags);
    press();
    expect(captions.getState().lines.some((line) => line.bookmarked === true)).toBe(false);
    expect(captions.getState().pendingMark).toBe(false);
    expect(markEditor.getState().lineId).toBeNull();
  });

  it.each<SessionState>(['live', 'paused', 'reconnecting'])('while %s marks the latest sentence and opens its editor; again unmarks and closes', (state) => {
    const { press, line, markEditor } = setUp(state);
    press();
    expect(line('b')?.bookmarked).toBe(true);
    expect(markEditor.getState()).toMatchObject({ lineId: 'b', openedAt: 42 });
    press();
    expect(line('b')?.bookmarked).toBe(false);
    expect(markEditor.getState().lineId).toBeNull();
  });

  it('skips gap lines when looking for the latest sentence', () => {
    const { press, line } = setUp('live', { lines: [sentence('a'), sentence('g', { gap: { fromMs: 0, toMs: 1 } })] });
    press();
    expect(line('a')?.bookmarked).toBe(true);
    expect(line('g')?.bookmarked).toBeUndefined();
  });

  it('while a sentence is spoken marks it once committed and then opens the editor; twice cancels', () => {
    const { press, captions, markEditor, line } = setUp('live', { speaking: true });
    const stop = followPendingMarks(captions, markEditor, () => 7);
    press();
    expect(captions.getState().pendingMark).toBe(true);
    expect(markPressed(captions.getState())).toBe(true);
    press();
    expect(captions.getState().pendingMark).toBe(false);
    press();
    captions.getState().commit(sentence('c'));
    expect(line('c')?.bookmarked).toBe(true);
    expect(line('b')?.bookmarked).toBeUndefined();
    expect(markEditor.getState()).toMatchObject({ lineId: 'c', openedAt: 7 });
    stop();
  });

  it.each([
    ['nothing is marked', false, false, false],
    ['the latest sentence is marked and nothing is spoken', true, false, true],
    ['the latest sentence is marked but a new one is spoken', true, true, false],
  ])('the button is pressed when %s: %s', (_, marked, speaking, pressed) => {
    const { captions } = setUp('live', { speaking, lines: [sentence('a', { bookmarked: marked })] });
    expect(markPressed(captions.getState())).toBe(pressed);
  });
});
