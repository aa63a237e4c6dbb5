import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, DEFAULT_TOAST_MS, toastRole, type ToastKind } from './toasts';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const messages = (store: ReturnType<typeof createToastStore>) => store.getState().toasts.map((toast) => toast.message);

describe('toasts', () => {
  it('numbers toasts from 1 and keeps the 3 newest', () => {
    const store = createToastStore();
    const ids = ['a', 'b', 'c', 'd'].map((message) => store.getState().show({ message }));
    expect(ids).toEqual([1, 2, 3, 4]);
    expect(messages(store)).toEqual(['b', 'c', 'd']);
  });

  it('fills in the defaults: info, 4000 ms, no action', () => {
    const store = createToastStore();
    store.getState().show({ message: 'x' });
    expect(store.getState().toasts[0]).toEqual({ id: 1, message: 'x', kind: 'info', duration: DEFAULT_TOAST_MS, action: null });
  });

  it.each<[ToastKind | undefined, number | undefined, number]>([
    [undefined, undefined, 4000],
    ['error', undefined, 4000],
    ['warning', 15_000, 15_000],
    ['success', 1500, 1500],
  ])('a %s toast with duration %s stays %i ms', (kind, duration, stays) => {
    const store = createToastStore();
    store.getState().show({ message: 'x', ...(kind ? { kind } : {}), ...(duration ? { duration } : {}) });
    vi.advanceTimersByTime(stays - 1);
    expect(messages(store)).toEqual(['x']);
    vi.advanceTimersByTime(1);
    expect(messages(store)).toEqual([]);
  });

  it('each toast leaves on its own timer', () => {
    const store = createToastStore();
    store.getState().show({ message: 'long', duration: 10_000 });
    store.getState().show({ message: 'short', duration: 1000 });
    vi.advanceTimersByTime(1000);
    expect(messages(store)).toEqual(['long']);
  });

  it('a dropped or dismissed toast leaves no timer behind', () => {
    const store = createToastStore();
    for (const message of ['a', 'b', 'c', 'd']) store.getState().show({ message });
    store.getState().dismiss(2);
    expect(messages(store)).toEqual(['c', 'd']);
    expect(vi.getTimerCount()).toBe(2);
    store.getState().clear();
    expect(vi.getTimerCount()).toBe(0);
    expect(messages(store)).toEqual([]);
  });

  it.each([0, -1, -Infinity, Number.NaN])('a toast with duration %s stays the default 4000 ms', (duration) => {
    const store = createToastStore();
    store.getState().show({ message: 'x', duration });
    expect(store.getState().toasts[0]?.duration).toBe(DEFAULT_TOAST_MS);
    vi.advanceTimersByTime(DEFAULT_TOAST_MS - 1);
    expect(messages(store)).toEqual(['x']);
    vi.advanceTimersByTime(1);
    expect(messages(store)).toEqual([]);
  });

  it('a toast whose duration no timer can hold stays until dismissed', () => {
    const store = createToastStore();
    store.getState().show({ message: 'x', duration: Number.POSITIVE_INFINITY });
    vi.advanceTimersByTime(60_000);
    expect(messages(store)).toEqual(['x']);
  });

  it.each<[ToastKind, 'alert' | 'status']>([
    ['error', 'alert'],
    ['warning', 'status'],
    ['success', 'status'],
    ['info', 'status'],
  ])('a %s toast is announced as %s', (kind, role) => {
    expect(toastRole(kind)).toBe(role);
  });
});
