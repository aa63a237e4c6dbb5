import { createStore, type StoreApi } from 'zustand/vanilla';
import { t } from '../texts';
import type { ToastInput } from './toasts';

export interface UndoAction {
  /** Names the action in the "Undone: …" notice. */
  readonly label: string;
  readonly undo: () => Promise<void> | void;
  /** The vault the action changed; the current vault when left out. */
  readonly vault?: string | null;
  /** False once undoing would no longer make sense (the item changed again, say). */
  readonly isCurrent?: () => boolean;
}

interface UndoEntry {
  readonly label: string;
  readonly undo: () => Promise<void> | void;
  readonly vault: string | null;
  readonly isCurrent: () => boolean;
}

export interface UndoState {
  readonly stack: readonly UndoEntry[];
  readonly busy: boolean;
}

export interface Undo {
  readonly store: StoreApi<UndoState>;
  push(action: UndoAction): void;
  /** Follows the settings' vault path; a change empties the stack. */
  setVault(vault: string | null): void;
  /** Undoes the newest action that still applies (Ctrl+Z). */
  undoLast(): Promise<void>;
}

export const UNDO_LIMIT = 30;

export function createUndo(notify: (toast: ToastInput) => void): Undo {
  let vault: string | null = null;
  const store = createStore<UndoState>(() => ({ stack: [], busy: false }));

  return {
    store,

    push(action) {
      const entry: UndoEntry = {
        label: action.label,
        undo: action.undo,
        vault: action.vault === undefined ? vault : action.vault,
        isCurrent: action.isCurrent ?? (() => true),
      };
      // An action in a vault that is no longer open cannot be undone from here.
      if (entry.vault !== vault || !entry.isCurrent()) return;
      store.setState({ stack: [...store.getState().stack, entry].slice(-UNDO_LIMIT) });
    },

    setVault(next) {
      if (next === vault) return;
      vault = next;
      store.setState({ stack: [] });
    },

    async undoLast() {
      if (store.getState().busy) return;
      const stack = [...store.getState().stack];
      let entry: UndoEntry | undefined;
      while ((entry = stack.pop()) !== undefined) {
        if (entry.vault === vault && entry.isCurrent()) break;
      }
      store.setState({ stack });
      if (entry === undefined) return;
      store.setState({ busy: true });
      try {
        await entry.undo();
        notify({ message: t('undo.done', { label: entry.label }), kind: 'success' });
      } catch {
        notify({ message: t('undo.failed', { label: entry.label }), kind: 'error' });
      } finally {
        store.setState({ busy: false });
      }
    },
  };
}
