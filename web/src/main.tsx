import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { pageHost } from './bridge/host';
import { createPlatform, type Platform } from './bridge/platform';
import { createShell, registerShell, type PageWindow, type Shell } from './bridge/shell';
import { bridgeToken } from './bridge/token';
import { createSettingsStore, type SettingsNotice } from './state/settings';
import { applyAppearance, reducesMotion } from './state/stores/appearance';
import { localDay, readBootHint, recordSplash, shouldShowSplash, syncBootHint, type HintStorage } from './state/stores/bootHint';
import { createFloatingMirror, startFloatingPublisher, windowKindFromQuery } from './state/stores/floating';
import { createHotkeyStore, startHotkeys } from './state/stores/hotkeys';
import { createNavigation } from './state/stores/navigation';
import { createSessionLink } from './state/stores/session';
import { createToastStore, type ToastInput } from './state/stores/toasts';
import { startTray } from './state/stores/tray';
import { createUndo } from './state/stores/undo';
import { isLanguage, setLanguage, type Language } from './state/texts';
import { createVaultSetup } from './state/vaultSetup';
import type { MainStores } from './views/appContext';
import { FloatingApp, MainApp } from './views/App';
import './views/app.css';

// Take the token out of the address bar before anything else can see or log it.
bridgeToken();

const windowKind = windowKindFromQuery(window.location.search);
const host = pageHost();
const platform = createPlatform(host, { window: windowKind });
const shell = createShell(host, platform, {
  dev: import.meta.env.DEV,
  build: import.meta.env['VITE_VORN_BUILD'],
  page: pageWindow(),
});
registerShell(shell);

// "?lang=" fixes the interface language whatever the settings say (tests, screenshots).
const askedLanguage = new URLSearchParams(window.location.search).get('lang');
const languageOverride: Language | null = isLanguage(askedLanguage) ? askedLanguage : null;
if (languageOverride !== null) setLanguage(languageOverride);

const root = document.getElementById('root');
if (root === null) throw new Error('index.html lacks #root');

createRoot(root).render(<StrictMode>{windowKind === 'floating' ? startFloating(platform) : startMain(shell)}</StrictMode>);

function startFloating(floatingPlatform: Platform) {
  document.documentElement.setAttribute('data-window', 'floating');
  const { store } = createFloatingMirror(floatingPlatform.floating);
  return <FloatingApp mirror={store} />;
}

function startMain(mainShell: Shell) {
  const { platform: mainPlatform } = mainShell;
  const storage = pageStorage();
  const hint = readBootHint(storage);
  applyAppearance(document.documentElement, hint);
  const today = localDay(new Date());
  const motionReduced = reducesMotion(hint.reduceMotion, window.matchMedia('(prefers-reduced-motion: reduce)').matches);

  const toasts = createToastStore();
  const notify = (toast: ToastInput) => void toasts.getState().show(toast);
  const settings = createSettingsStore(mainPlatform, {
    log: mainPlatform.log,
    notify: (notice) => notify(toastOf(notice)),
    languageOverride,
  });
  const stores: MainStores = {
    shell: mainShell,
    platform: mainPlatform,
    settings,
    navigation: createNavigation(),
    toasts,
    undo: createUndo(notify),
    hotkeys: createHotkeyStore(),
    session: createSessionLink(),
    floating: startFloatingPublisher(mainPlatform.floating),
  };

  settings.store.subscribe((state) => {
    if (!state.loaded) return;
    syncBootHint(storage, state.settings);
    stores.undo.setVault(state.settings.vaultPath);
  });
  startTray({ platform: mainPlatform, session: stores.session });
  // Registered once the user's own keys are known, so the defaults never flash in.
  void settings.load().then(() =>
    startHotkeys({
      platform: mainPlatform,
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
    }),
  );

  const onSplashShown = () => {
    mainShell.appVersion().then(
      (version) => recordSplash(storage, today, version),
      () => recordSplash(storage, today, null),
    );
  };
  return (
    <MainApp
      stores={stores}
      vaultSetup={createVaultSetup(host.invoke, settings)}
      splash={shouldShowSplash(hint, today, motionReduced)}
      onSplashShown={onSplashShown}
    />
  );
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

function pageWindow(): PageWindow {
  return {
    addEventListener: (type, listener) =>
      type === 'resize' ? window.addEventListener(type, listener) : document.addEventListener(type, listener),
    removeEventListener: (type, listener) =>
      type === 'resize' ? window.removeEventListener(type, listener) : document.removeEventListener(type, listener),
    hidden: () => document.visibilityState === 'hidden',
  };
}

/** Local storage, or a stand-in when the web view refuses it (the hint is only a hint). */
function pageStorage(): HintStorage {
  try {
    return window.localStorage;
  } catch {
    return { getItem: () => null, setItem: () => undefined };
  }
}
