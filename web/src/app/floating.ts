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
  /** Sends the current state now (the owner calls it on every change). */
  publish(): void;
  stop(): void;
}

/** Main window: publishes the source's state whenever the captions window says hello. */
export function startFloatingPublisher(floating: Pick<FloatingGroup, 'onCommand' | 'publish'>): FloatingPublisher {
  let source: (() => unknown) | null = null;
  const publish = () => {
    if (source !== null) void floating.publish(source());
  };
  const stop = floating.onCommand((command) => {
    if (command === FLOAT_HELLO) publish();
  });
  return {
    setSource(current) {
      source = current;
    },
    publish,
    stop,
  };
}
