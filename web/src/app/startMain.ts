import type { StoreApi } from 'zustand/vanilla';
import type { Host } from '../bridge/host';
import type { Platform } from '../bridge/platform';
import type { Shell } from '../bridge/shell';
import type { LiveController } from '../live/controller/api';
import { applyAppearance, createSettingsStore, type AppearanceRoot, type SettingsNotice, type SettingsStore } from '../state/settings';
import type { CaptionsStore } from '../state/stores/captions';
import { askConfirm, createConfirmStore, type ConfirmStore } from '../state/stores/confirm';
import { createHotkeyStore, type HotkeyState } from '../state/stores/hotkeys';
import { createNavigation, type Navigation } from '../state/stores/navigation';
import { createSessionLink, type SessionLink } from '../state/stores/session';
import { createToastStore, type ToastInput, type ToastState } from '../state/stores/toasts';
import { createUndo, type Undo } from '../state/stores/undo';
import type { Language } from '../state/texts';
import { createVaultSetup, type VaultSetup } from '../state/vaultSetup';
import { reducesMotion } from './appearance';
import { localDay, readBootHint, recordSplash, shouldShowSplash, syncBootHint, type HintStorage } from './bootHint';
import { createFirstStartHold, type FirstStartHold } from './firstStartHold';
import { exitQuestion } from './exitQuestion';
import { startExitCoordinator } from './exitCoordinator';
import { startFloatingPublisher, type FloatingPublisher } from './floating';
import { startHotkeys } from './hotkeys';
import { startLiveController } from './liveController';
import { startMainWindow } from './mainWindow';
import { followLanguage, type LanguageRoot } from './pageLanguage';
import { startTray } from './tray';

/** The main window's shared stores, for the views of every feature. */
export interface MainStores<S extends Shell = Shell> {
  readonly shell: S;
  readonly platform: Platform;
  readonly settings: SettingsStore;
  readonly navigation: Navigation;
  readonly toasts: StoreApi<ToastState>;
  readonly undo: Undo;
  readonly hotkeys: StoreApi<HotkeyState>;
  readonly session: SessionLink;
  readonly floating: FloatingPublisher;
  /** The one live session controller of the main window. */
  readonly live: LiveController;
  /** The captions it commits, which the live view and the lecture writer read. */
  readonly captions: CaptionsStore;
  /** The confirmation question the main window shows, if any. */
  readonly confirm: ConfirmStore;
}

/** What the main window's wiring needs of the page it runs in. */
export interface MainPage {
  /** The document root: theme attributes and language. */
  readonly root: AppearanceRoot & LanguageRoot;
  readonly storage: HintStorage;
  readonly systemReducesMotion: boolean;
  /** The page's background colour as the style sheets resolve it now. */
  readonly background: () => string;
  readonly now: () => Date;
  /** Closes the window (the host then ends), for when the host cannot be asked to quit. */
  readonly closeWindow: () => void;
}

export interface MainOptions {
  /** Shows the page in this language whatever the settings say. */
  readonly languageOverride: Language | null;
}

export interface MainStart<S extends Shell> {
  readonly stores: MainStores<S>;
  readonly vaultSetup: VaultSetup;
  readonly firstStartHold: FirstStartHold;
  /** Show the splash over the first paint. */
  readonly splash: boolean;
  readonly onSplashShown: () => void;
  /** Shows the main window once the first view is drawn. */
  readonly revealWindow: () => void;
  /** Settles once settings are loaded and the hotkeys are being registered. */
  readonly started: Promise<void>;
  stop(): void;
}

/**
 * Starts the main window: the boot hint's theme for the first paint, the shared
 * stores, settings, tray, window and hotkeys. Gives what the views need and the teardown.
 */
export function startMain<S extends Shell>(
  shell: S,
  host: Pick<Host, 'invoke'>,
  page: MainPage,
  options: MainOptions,
): MainStart<S> {
  const { platform } = shell;
  const stopLanguage = followLanguage(page.root);
  const hint = readBootHint(page.storage);
  applyAppearance(page.root, hint);
  const today = localDay(page.now());

  const toasts = createToastStore();
  const notify = (toast: ToastInput) => void toasts.getState().show(toast);
  const settings = createSettingsStore(platform, {
    log: platform.log,
    notify: (notice) => notify(toastOf(notice)),
    languageOverride: options.languageOverride,
    document: { documentElement: page.root },
  });
  const session = createSessionLink();
  const navigation = createNavigation();
  const showLive = () => navigation.store.getState().go('live');
  const live = startLiveController({ platform, settings, session, notify, newId: () => crypto.randomUUID(), showLive });
  const stores: MainStores<S> = {
    shell,
    platform,
    settings,
    navigation,
    toasts,
    undo: createUndo(notify),
    hotkeys: createHotkeyStore(),
    session,
    floating: startFloatingPublisher(platform.floating),
    live: live.controller,
    captions: live.captions,
    confirm: createConfirmStore(),
  };

  const stopSettings = settings.store.subscribe((state) => {
    if (!state.loaded) return;
    syncBootHint(page.storage, state.settings);
    stores.undo.setVault(state.settings.vaultPath);
  });
  const stopTray = startTray({ platform, session: stores.session });
  const mainWindow = startMainWindow({ shell, settings: settings.store, background: page.background });
  const firstStartHold = createFirstStartHold(settings.store);
  const { lifecycle } = platform;
  const stopExit =
    lifecycle === undefined
      ? () => undefined
      : startExitCoordinator({
          lifecycle,
          floating: platform.floating,
          session,
          closeBehavior: () => settings.store.getState().settings.closeBehavior,
          wrapUp: () => live.controller.wrapUp(),
          ask: (offerBackground) => askConfirm(stores.confirm, exitQuestion(offerBackground)),
          closeWindow: page.closeWindow,
          log: platform.log,
        });

  let stopped = false;
  let stopHotkeys: (() => void) | null = null;
  // Registered once the user's own keys are known, so the defaults never flash in.
  const started = settings.load().then(() => {
    if (stopped) return;
    stopHotkeys = startHotkeys({
      platform,
      store: stores.hotkeys,
      accelerators: {
        get: () => settings.store.getState().settings.hotkeys,
        subscribe: (listener) =>
          settings.store.subscribe((state, previous) => {
            if (state.settings.hotkeys !== previous.settings.hotkeys) listener();
          }),
      },
      session: stores.session,
      notify,
    });
  });

  return {
    stores,
    vaultSetup: createVaultSetup(host.invoke, settings),
    firstStartHold,
    splash: shouldShowSplash(hint, today, reducesMotion(hint.reduceMotion, page.systemReducesMotion)),
    onSplashShown: () => {
      shell.appVersion().then(
        (version) => recordSplash(page.storage, today, version),
        () => recordSplash(page.storage, today, null),
      );
    },
    revealWindow: mainWindow.reveal,
    started,
    stop() {
      stopped = true;
      stopHotkeys?.();
      stopSettings();
      stopTray();
      stopExit();
      live.stop();
      mainWindow.stop();
      firstStartHold.stop();
      stores.floating.stop();
      stopLanguage();
    },
  };
}

function toastOf(notice: SettingsNotice): ToastInput {
  const { action } = notice;
  return {
    message: notice.message,
    kind: notice.kind,
    ...(notice.duration === undefined ? {} : { duration: notice.duration }),
    ...(action === undefined ? {} : { action: { label: action.label, onClick: action.run } }),
  };
}
