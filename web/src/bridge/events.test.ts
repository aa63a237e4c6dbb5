import { describe, expect, it, vi } from 'vitest';
import { createSubscribe } from './events';
import type { Host } from './host';
import { deferred, fakeHost, settle } from './testing/fakeHost';

describe('subscribe', () => {
  it('calls back with payloads once listening, and onReady once', async () => {
    const host = fakeHost();
    const subscribe = createSubscribe(host.listen, vi.fn());
    const heard: unknown[] = [];
    const ready = vi.fn();
    subscribe('vorn:tray', (payload) => heard.push(payload), ready);
    await settle();
    host.emit('vorn:tray', 'toggle');
    expect(heard).toEqual(['toggle']);
    expect(ready).toHaveBeenCalledOnce();
  });

  it('removes a subscription cancelled before it existed as soon as it exists', async () => {
    const host = fakeHost();
    const pending = deferred<() => void>();
    const removed = vi.fn();
    const listen: Host['listen'] = async (event, handler) => {
      await host.listen(event, handler);
      await pending.promise;
      return removed;
    };
    const ready = vi.fn();
    const heard = vi.fn();
    const unsubscribe = createSubscribe(listen, vi.fn())('vorn:hotkey', heard, ready);
    unsubscribe();
    host.emit('vorn:hotkey', 'mark');
    pending.resolve(() => undefined);
    await settle();
    expect(removed).toHaveBeenCalledOnce();
    expect(ready).not.toHaveBeenCalled();
    expect(heard).not.toHaveBeenCalled();
  });

  it('stops calling back after unsubscribe', async () => {
    const host = fakeHost();
    const heard = vi.fn();
    const unsubscribe = createSubscribe(host.listen, vi.fn())('vorn:main-visible', heard);
    await settle();
    unsubscribe();
    unsubscribe();
    host.emit('vorn:main-visible', true);
    expect(heard).not.toHaveBeenCalled();
    expect(host.listenerCount('vorn:main-visible')).toBe(0);
  });

  it('logs a failure to listen', async () => {
    const log = vi.fn();
    createSubscribe(() => Promise.reject(new Error('socket gone')), log)('vorn:tray', vi.fn());
    await settle();
    expect(log).toHaveBeenCalledExactlyOnceWith('warn', 'window.subscribe_failed event=vorn:tray socket gone');
  });
});
