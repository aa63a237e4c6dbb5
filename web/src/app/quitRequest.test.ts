import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../bridge/testing/fakeHost';
import { followQuitRequests, WRAP_UP_LIMIT_MS } from './quitRequest';

function world(wrapUp: () => Promise<void>) {
  const steps: string[] = [];
  let request: ((payload: unknown) => void) | null = null;
  followQuitRequests(
    {
      onQuitRequest: (callback) => {
        request = callback;
        return () => undefined;
      },
      ackQuit: () => {
        steps.push('ack');
        return Promise.resolve();
      },
      quit: () => {
        steps.push('quit');
        return Promise.resolve();
      },
    },
    {
      wrapUp: () => {
        steps.push('wrap-up');
        return wrapUp();
      },
    },
    (level, line) => steps.push(`${level} ${line}`),
  );
  return { steps, request: () => request?.(null) };
}

describe('a quit request from the host', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is acknowledged at once and quits only once the recording is wrapped up', async () => {
    const wrapped = deferred<void>();
    const { steps, request } = world(() => wrapped.promise);
    request();
    request();
    await vi.advanceTimersByTimeAsync(5000);
    expect(steps).toEqual(['ack', 'wrap-up', 'ack']);
    wrapped.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(['ack', 'wrap-up', 'ack', 'quit']);
  });

  it.each([
    ['a wrap-up that hangs', () => new Promise<void>(() => undefined), 'warn exit.wrap_up_failed timeout'],
    ['a failed wrap-up', () => Promise.reject(new Error('disk')), 'warn exit.wrap_up_failed error'],
  ])('quits after %s, saying so', async (_name, wrapUp, line) => {
    const { steps, request } = world(wrapUp);
    request();
    await vi.advanceTimersByTimeAsync(WRAP_UP_LIMIT_MS);
    expect(steps).toEqual(['ack', 'wrap-up', line, 'quit']);
  });
});
