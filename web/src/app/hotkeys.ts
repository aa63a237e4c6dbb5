import type { StoreApi } from 'zustand/vanilla';
import { messageOf } from '../bridge/errors';
import type { Platform } from '../bridge/platform';
import { HOTKEY_NAMES, type Accelerators, type HotkeyName, type HotkeyState } from '../state/stores/hotkeys';
import type { SessionLink } from '../state/stores/session';
import type { ToastInput } from '../state/stores/toasts';
import { t } from '../state/texts';

/** The pairs to register: every hotkey that has an accelerator, none while suspended. */
export function hotkeyMap(accelerators: Accelerators, suspended: boolean): Array<[HotkeyName, string]> {
  if (suspended) return [];
  return HOTKEY_NAMES.flatMap((name): Array<[HotkeyName, string]> => {
    const accelerator = accelerators[name];
    return accelerator === null ? [] : [[name, accelerator]];
  });
}

export interface Source<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

export interface HotkeyWiring {
  readonly platform: Pick<Platform, 'hotkeys' | 'floating' | 'log'>;
  readonly store: StoreApi<HotkeyState>;
  readonly accelerators: Source<Accelerators>;
  readonly session: SessionLink;
  readonly notify: (toast: ToastInput) => void;
}

/** Keeps the host's hotkeys in step with settings and runs them; gives the teardown. */
export function startHotkeys({ platform, store, accelerators, session, notify }: HotkeyWiring): () => void {
  let sentJson: string | null = null;
  let calls = 0;
  let stopped = false;

  const register = async () => {
    const map = hotkeyMap(accelerators.get(), store.getState().suspended);
    const json = JSON.stringify(map);
    if (stopped || json === sentJson) return;
    sentJson = json;
    calls += 1;
    const call = calls;
    try {
      const failed = await platform.hotkeys.set(map);
      // Only the answer to the newest registration describes what is registered now.
      if (call !== calls) return;
      store.setState({ failed });
      for (const name of failed) {
        const accelerator = map.find(([mapped]) => mapped === name)?.[1] ?? '';
        notify({ message: t('hotkeys.conflict', { name: hotkeyLabel(name), key: accelerator }), kind: 'error' });
      }
    } catch (failure) {
      if (call !== calls) return;
      platform.log('warn', `hotkeys.register_failed ${messageOf(failure)}`);
      // The facility itself failed: no hotkey can be registered, set now or later.
      store.setState({ failed: [...HOTKEY_NAMES] });
      notify({ message: t('hotkeys.unavailable'), kind: 'error' });
    }
  };

  const trigger = (name: string) => {
    if (store.getState().suspended) return;
    const { toggle, mark } = session.getState();
    if (name === 'toggle') void toggle?.();
    else if (name === 'mark') mark?.();
    else if (name === 'floating') platform.floating.toggle().catch(() => undefined);
  };

  const removeSettings = accelerators.subscribe(() => void register());
  const removeStore = store.subscribe((state, previous) => {
    if (state.suspended !== previous.suspended) void register();
  });
  const removeTrigger = platform.hotkeys.onTrigger(trigger);
  void register();

  return () => {
    stopped = true;
    calls += 1;
    removeSettings();
    removeStore();
    removeTrigger();
    platform.hotkeys.set([]).catch((failure: unknown) => {
      platform.log('warn', `hotkeys.unregister_failed ${messageOf(failure)}`);
    });
  };
}

function hotkeyLabel(name: string): string {
  return (HOTKEY_NAMES as readonly string[]).includes(name) ? t(`hotkeys.label.${name as HotkeyName}`) : name;
}
