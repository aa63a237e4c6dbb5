import { createStore, type StoreApi } from 'zustand/vanilla';
import { FLOAT_HELLO, type FloatingGroup } from '../bridge/desktop';
import type { WindowKind } from '../bridge/platform';

// The captions window loads the same page with "?window=floating". It renders only
// the captions view and learns everything it shows from the main window, which
// publishes its state whenever the captions window says hello.

export function windowKindFromQuery(search: string): WindowKind {
  return new URLSearchParams(search).get('window') === 'floating' ? 'floating' : 'main';
}

export interface FloatingMirrorState {
  /** The last state the main window published; null until the first arrives. */
  readonly state: unknown;
  readonly received: boolean;
}

/** Captions window: follows what the main window publishes. Gives the store and the teardown. */
export function createFloatingMirror(floating: Pick<FloatingGroup, 'onState'>): {
  store: StoreApi<FloatingMirrorState>;
  stop: () => void;
} {
  const store = createStore<FloatingMirrorState>(() => ({ state: null, received: false }));
  const stop = floating.onState((state) => store.setState({ state, received: true }));
  return { store, stop };
}

export interface FloatingPublisher {
  /** Names what the captions window is to show; null stops answering its hello. */
  setSource(current: (() => unknown) | null): void;
  /** Sends the current state now unless no captions window listens (the owner calls it on every change). */
  publish(): void;
  stop(): void;
}

/**
 * Main window: publishes the source's state whenever the captions window says hello or
 * is shown, and on every change while it may be listening. A captions window the host
 * hid is gone (or asleep): publishing to it would cost a bridge request per caption
 * update for nothing, and it says hello, or is shown, before it shows anything again.
 */
export function startFloatingPublisher(
  floating: Pick<FloatingGroup, 'isVisible' | 'onCommand' | 'onVisible' | 'publish'>,
): FloatingPublisher {
  let source: (() => unknown) | null = null;
  // Until the host answers (a host without windows never does), a captions window may listen.
  let listening = true;
  let told = false;
  const send = () => {
    if (source !== null) void floating.publish(source());
  };
  const learn = (shown: boolean) => {
    told = true;
    listening = shown;
    if (shown) send();
  };
  floating.isVisible().then(
    (shown) => {
      if (!told && typeof shown === 'boolean') listening = shown;
    },
    () => undefined,
  );
  const stopCommands = floating.onCommand((command) => {
    if (command === FLOAT_HELLO) learn(true);
  });
  const stopVisible = floating.onVisible(learn);
  return {
    setSource(current) {
      source = current;
    },
    publish: () => {
      if (listening) send();
    },
    stop: () => {
      stopCommands();
      stopVisible();
    },
  };
}
