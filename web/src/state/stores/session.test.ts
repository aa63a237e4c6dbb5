import { describe, expect, it } from 'vitest';
import { createSessionLink } from './session';

describe('session store', () => {
  it('starts idle, busy with nothing, without actions', () => {
    expect(createSessionLink().getState()).toEqual({
      state: 'idle',
      stopping: false,
      preparingContinuation: false,
      exiting: false,
      reconnectPlanned: false,
      switchingSource: false,
      toggle: null,
      mark: null,
    });
  });
});
