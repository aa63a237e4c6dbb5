import { createStore, type StoreApi } from 'zustand/vanilla';

export type ToastKind = 'info' | 'success' | 'warning' | 'error';

export interface ToastAction {
  readonly label: string;
  /** A name of an icon the toast view knows; optional. */
  readonly icon?: string;
  readonly onClick: () => void;
}

export interface ToastInput {
  readonly message: string;
  readonly kind?: ToastKind;
  /** Milliseconds until the toast removes itself; the default when zero or less. */
  readonly duration?: number;
  readonly action?: ToastAction;
}

export interface Toast {
  readonly id: number;
  readonly message: string;
  readonly kind: ToastKind;
  readonly duration: number;
  readonly action: ToastAction | null;
}

export interface ToastState {
  readonly toasts: readonly Toast[];
  /** Shows a toast; gives its number. */
  readonly show: (input: ToastInput) => number;
  readonly dismiss: (id: number) => void;
  readonly clear: () => void;
}

export const TOAST_LIMIT = 3;
export const DEFAULT_TOAST_MS = 4000;
const MAX_TIMER_MS = 0x7fff_ffff;

/**
 * Every toast removes itself after its duration. One of zero or less (or not a
 * number) would vanish before it is read, so it gets the default instead.
 */
function toastDuration(duration: number | undefined): number {
  return duration !== undefined && duration > 0 ? duration : DEFAULT_TOAST_MS;
}

/** Errors interrupt a screen reader; everything else waits for a pause. */
export function toastRole(kind: ToastKind): 'alert' | 'status' {
  return kind === 'error' ? 'alert' : 'status';
}

export function createToastStore(): StoreApi<ToastState> {
  let lastId = 0;
  const timers = new Map<number, ReturnType<typeof setTimeout>>();

  const forget = (id: number) => {
    const timer = timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(id);
  };

  return createStore<ToastState>((set, get) => ({
    toasts: [],
    show(input) {
      lastId += 1;
      const id = lastId;
      const toast: Toast = {
        id,
        message: input.message,
        kind: input.kind ?? 'info',
        duration: toastDuration(input.duration),
        action: input.action ?? null,
      };
      const all = [...get().toasts, toast];
      const kept = all.slice(-TOAST_LIMIT);
      for (const dropped of all.slice(0, all.length - kept.length)) forget(dropped.id);
      set({ toasts: kept });
      // Past the timer range a toast would vanish at once; such a toast stays until dismissed.
      if (toast.duration <= MAX_TIMER_MS) {
        timers.set(
          id,
          setTimeout(() => get().dismiss(id), toast.duration),
        );
      }
      return id;
    },
    dismiss(id) {
      forget(id);
      const toasts = get().toasts;
      if (toasts.some((toast) => toast.id === id)) set({ toasts: toasts.filter((toast) => toast.id !== id) });
    },
    clear() {
      for (const id of timers.keys()) forget(id);
      set({ toasts: [] });
    },
  }));
}
