import { createStore, type StoreApi } from 'zustand/vanilla';
import type { TextKey } from '../texts';

// One confirmation question at a time: the logic asks and awaits the answer, the
// main window's dialog shows the question and answers it. Texts stay keys so the
// dialog follows a language switch while it is open.

export interface ConfirmChoice<C extends string = string> {
  readonly id: C;
  readonly label: TextKey;
  /** The choice that ends something (stops, quits, discards) is marked as such. */
  readonly tone: 'primary' | 'danger';
}

export interface ConfirmQuestion<C extends string = string> {
  readonly title: TextKey;
  readonly body?: TextKey;
  readonly cancel: TextKey;
  readonly choices: readonly ConfirmChoice<C>[];
}

export interface OpenQuestion {
  readonly question: ConfirmQuestion;
  /** The chosen id, or null when the question was cancelled. */
  readonly answer: (choice: string | null) => void;
}

export interface ConfirmState {
  readonly open: OpenQuestion | null;
}

export type ConfirmStore = StoreApi<ConfirmState>;

export function createConfirmStore(): ConfirmStore {
  return createStore<ConfirmState>(() => ({ open: null }));
}

/**
 * Shows `question` and settles with the chosen id, or null when cancelled. A new
 * question cancels one still open, so no caller waits for a dialog nobody sees.
 */
export function askConfirm<C extends string>(store: ConfirmStore, question: ConfirmQuestion<C>): Promise<C | null> {
  store.getState().open?.answer(null);
  return new Promise((resolve) => {
    const open: OpenQuestion = {
      question,
      answer: (choice) => {
        if (store.getState().open === open) store.setState({ open: null });
        resolve(question.choices.find((item) => item.id === choice)?.id ?? null);
      },
    };
    store.setState({ open });
  });
}
