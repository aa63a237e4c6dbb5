import { describe, expect, it } from 'vitest';
import { createSessionLink, type SessionState } from '../state/stores/session';
import { NEW_RECORDING_QUESTION, startNewRecording } from './newRecording';

describe('a new recording', () => {
  it.each<[SessionState, 'confirm' | null, string[]]>([
    ['idle', null, ['new']],
    ['error', null, ['new']],
    ['live', 'confirm', ['ask', 'new']],
    ['live', null, ['ask']],
    ['paused', null, ['ask']],
    ['connecting', 'confirm', ['ask', 'new']],
    ['reconnecting', null, ['ask']],
  ])('while %s, answered %s, does %j', async (state, answer, expected) => {
    const steps: string[] = [];
    const session = createSessionLink();
    session.setState({ state });
    await startNewRecording({
      session,
      controller: {
        newRecording: () => {
          steps.push('new');
          return Promise.resolve();
        },
      },
      ask: (question) => {
        expect(question).toBe(NEW_RECORDING_QUESTION);
        steps.push('ask');
        return Promise.resolve(answer);
      },
    });
    expect(steps).toEqual(expected);
  });
});
