import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../texts';
import { deferred, settle } from '../../bridge/testing/fakeHost';
import type { ToastInput } from './toasts';
import { createUndo, UNDO_LIMIT } from './undo';

beforeEach(() => {
  setLanguage('en-US');
});

function undoIn(vault: string | null = '/v') {
  const toasts: ToastInput[] = [];
  const undo = createUndo((toast) => toasts.push(toast));
  undo.setVault(vault);
  return { undo, toasts, labels: () => undo.store.getState().stack.map((entry) => entry.label) };
}

describe('undo', () => {
  it('undoes the newest action and says so', async () => {
    const { undo, toasts, labels } = undoIn();
    const undone: string[] = [];
    undo.push({ label: 'Delete A', undo: () => void undone.push('A') });
    undo.push({ label: 'Delete B', undo: () => void undone.push('B') });
    await undo.undoLast();
    expect(undone).toEqual(['B']);
    expect(labels()).toEqual(['Delete A']);
    expect(toasts).toEqual([{ message: 'Undone: Delete B', kind: 'success' }]);
  });

  it('reports an undo that throws', async () => {
    const { undo, toasts } = undoIn();
    undo.push({ label: 'Move lecture', undo: () => Promise.reject(new Error('lecture.busy')) });
    await undo.undoLast();
    expect(toasts).toEqual([{ message: "Couldn't undo: Move lecture", kind: 'error' }]);
    expect(undo.store.getState().busy).toBe(false);
  });

  it(`keeps the last ${UNDO_LIMIT}`, () => {
    const { undo, labels } = undoIn();
    for (let i = 0; i < UNDO_LIMIT + 5; i += 1) undo.push({ label: String(i), undo: () => undefined });
    expect(labels()).toHaveLength(UNDO_LIMIT);
    expect(labels()[0]).toBe('5');
  });

  it.each([
    { name: 'another vault', action: { vault: '/other' }, kept: false },
    { name: 'the current vault by name', action: { vault: '/v' }, kept: true },
    { name: 'the current vault by default', action: {}, kept: true },
    { name: 'a test that already fails', action: { isCurrent: () => false }, kept: false },
  ])('a push for $name is kept: $kept', ({ action, kept }) => {
    const { undo, labels } = undoIn();
    undo.push({ label: 'x', undo: () => undefined, ...action });
    expect(labels()).toEqual(kept ? ['x'] : []);
  });

  it('skips entries that no longer apply and drops them', async () => {
    const { undo, labels } = undoIn();
    let current = true;
    const undone: string[] = [];
    undo.push({ label: 'A', undo: () => void undone.push('A') });
    undo.push({ label: 'B', undo: () => void undone.push('B'), isCurrent: () => current });
    current = false;
    await undo.undoLast();
    expect(undone).toEqual(['A']);
    expect(labels()).toEqual([]);
  });

  it('empties the stack when the vault changes', () => {
    const { undo, labels } = undoIn();
    undo.push({ label: 'A', undo: () => undefined });
    undo.setVault('/v');
    expect(labels()).toEqual(['A']);
    undo.setVault('/w');
    expect(labels()).toEqual([]);
  });

  it('does nothing while an undo runs', async () => {
    const { undo } = undoIn();
    const running = deferred<void>();
    const second = vi.fn();
    undo.push({ label: 'A', undo: second });
    undo.push({ label: 'B', undo: () => running.promise });
    const first = undo.undoLast();
    await settle();
    expect(undo.store.getState().busy).toBe(true);
    await undo.undoLast();
    expect(second).not.toHaveBeenCalled();
    running.resolve(undefined);
    await first;
    expect(undo.store.getState().busy).toBe(false);
  });

  it('does nothing with an empty stack', async () => {
    const { undo, toasts } = undoIn();
    await undo.undoLast();
    expect(toasts).toEqual([]);
  });
});
