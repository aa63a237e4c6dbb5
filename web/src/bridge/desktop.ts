import { createChain } from './chain';
import type { Subscribe } from './events';
import type { Host } from './host';
import type { Remove } from './listeners';

// Hotkeys, the captions window, the tray and the application's lifecycle.

export const EVENT_HOTKEY = 'vorn:hotkey';
export const EVENT_TRAY = 'vorn:tray';
export const EVENT_QUIT_REQUEST = 'vorn:quit-request';
export const EVENT_CLOSE_REQUEST = 'vorn:close-request';
export const EVENT_MAIN_VISIBLE = 'vorn:main-visible';
export const EVENT_FLOAT_STATE = 'vorn:float:state';
export const EVENT_FLOAT_COMMAND = 'vorn:float:cmd';
export const EVENT_FLOATING_VISIBLE = 'vorn:floating-visible';
/** Sent by the captions window once it listens, so the main window publishes at once. */
export const FLOAT_HELLO = 'hello';

export type HotkeyMap = ReadonlyArray<readonly [name: string, accelerator: string]>;

export interface HotkeysGroup {
  /** Registers exactly these hotkeys; gives the names that could not be registered. */
  set(map: HotkeyMap): Promise<string[]>;
  onTrigger(callback: (name: string) => void): Remove;
}

export interface FloatingGroup {
  isVisible(): Promise<boolean>;
  setVisible(visible: boolean): Promise<unknown>;
  toggle(): Promise<unknown>;
  setPinned(pinned: boolean): Promise<unknown>;
  resetBounds(): Promise<void>;
  prepare(): Promise<void>;
  release(): Promise<void>;
  showMain(): Promise<void>;
  /** Moves the frameless captions window with a press held on its drag region. */
  startDrag(): Promise<void>;
  publish(state: unknown): Promise<void>;
  onState(callback: (state: unknown) => void): Remove;
  command(command: unknown): Promise<void>;
  onCommand(callback: (command: unknown) => void): Remove;
  /** Called when the host showed (true) or hid (false) the captions window. */
  onVisible(callback: (visible: boolean) => void): Remove;
}

export interface TrayModel {
  readonly state: 'idle' | 'live' | 'paused' | 'connecting';
  readonly tooltip: string;
  readonly show: string;
  readonly toggle: string;
  readonly floating: string;
  readonly quit: string;
}

export interface TrayGroup {
  ready(): Promise<unknown>;
  update(model: TrayModel): Promise<void>;
  /** Called when the tray's "start recording" entry was chosen. */
  onToggle(callback: () => void): Remove;
}

export interface LifecycleGroup {
  hideMain(): Promise<boolean>;
  onQuitRequest(callback: (payload: unknown) => void): Remove;
  /** The user closed the main window; the host keeps it until the page hides it or quits. */
  onCloseRequest(callback: () => void): Remove;
  ackQuit(): Promise<void>;
  quit(): Promise<void>;
  onMainVisible(callback: (visible: boolean) => void): Remove;
}

export function createHotkeysGroup({ invoke }: Host, subscribe: Subscribe): HotkeysGroup {
  // Registrations replace each other, so they must reach the host in call order.
  const chain = createChain();
  return {
    set: (map) => chain(() => invoke<string[]>('hotkeys_set', { map })),
    onTrigger: (callback) =>
      subscribe(EVENT_HOTKEY, (name) => {
        if (typeof name === 'string') callback(name);
      }),
  };
}

export function createFloatingGroup({ invoke }: Host, subscribe: Subscribe): FloatingGroup {
  // Messages between the windows are best effort: the other window may not exist.
  const emit = (event: string, payload: unknown) =>
    invoke<void>('shell_emit', { event, payload }).catch(() => undefined);
  const command = (payload: unknown) => emit(EVENT_FLOAT_COMMAND, payload);
  return {
    isVisible: () => invoke<boolean>('floating_is_visible'),
    setVisible: (visible) => invoke('floating_set_visible', { visible }),
    toggle: () => invoke('floating_toggle'),
    setPinned: (pinned) => invoke('floating_pin', { pinned }),
    resetBounds: () => invoke<void>('floating_reset_bounds'),
    prepare: () => invoke<void>('floating_prepare'),
    release: () => invoke<void>('floating_release'),
    showMain: () => invoke<void>('main_show'),
    startDrag: () => invoke<void>('shell_start_drag', { window: 'floating' }),
    publish: (state) => emit(EVENT_FLOAT_STATE, state),
    onState: (callback) => subscribe(EVENT_FLOAT_STATE, callback, () => void command(FLOAT_HELLO)),
    command,
    onCommand: (callback) => subscribe(EVENT_FLOAT_COMMAND, callback),
    onVisible: (callback) =>
      subscribe(EVENT_FLOATING_VISIBLE, (visible) => {
        if (typeof visible === 'boolean') callback(visible);
      }),
  };
}

export function createTrayGroup({ invoke }: Host, subscribe: Subscribe): TrayGroup {
  return {
    ready: () => invoke('tray_ready'),
    update: (model) => invoke<void>('tray_update', { model }),
    onToggle: (callback) =>
      subscribe(EVENT_TRAY, (payload) => {
        if (payload === 'toggle') callback();
      }),
  };
}

export function createLifecycleGroup({ invoke }: Host, subscribe: Subscribe): LifecycleGroup {
  return {
    hideMain: () => invoke<boolean>('main_hide'),
    onQuitRequest: (callback) => subscribe(EVENT_QUIT_REQUEST, callback),
    onCloseRequest: (callback) => subscribe(EVENT_CLOSE_REQUEST, () => callback()),
    ackQuit: () => invoke<void>('quit_ack'),
    quit: () => invoke<void>('app_quit'),
    onMainVisible: (callback) =>
      subscribe(EVENT_MAIN_VISIBLE, (visible) => {
        if (typeof visible === 'boolean') callback(visible);
      }),
  };
}
