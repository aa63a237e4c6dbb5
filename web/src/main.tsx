import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createFloatingMirror, windowKindFromQuery } from './app/floating';
import { followLanguage } from './app/pageLanguage';
import { startMain, type MainPage } from './app/startMain';
import type { HintStorage } from './app/bootHint';
import { pageHost, type Host } from './bridge/host';
import { createPlatform } from './bridge/platform';
import { createShell, registerShell, type PageWindow } from './bridge/shell';
import { bridgeToken } from './bridge/token';
import { isLanguage, setLanguage, type Language } from './state/texts';
import { FloatingApp, MainApp } from './views/App';
import { createShellRecord, type ShellRecord } from './views/shellRecord';
import './views/app.css';

// Take the token out of the address bar before anything else can see or log it.
bridgeToken();

const windowKind = windowKindFromQuery(window.location.search);
const host = pageHost();
const platform = createPlatform(host, { window: windowKind });
const shell = createShellRecord(
  createShell(host, platform, {
    dev: import.meta.env.DEV,
    build: import.meta.env['VITE_VORN_BUILD'],
    page: pageWindow(),
  }),
);
registerShell(shell);

// "?lang=" fixes the interface language whatever the settings say (tests, screenshots).
const askedLanguage = new URLSearchParams(window.location.search).get('lang');
const languageOverride: Language | null = isLanguage(askedLanguage) ? askedLanguage : null;
if (languageOverride !== null) setLanguage(languageOverride);

const root = document.getElementById('root');
if (root === null) throw new Error('index.html lacks #root');

createRoot(root).render(<StrictMode>{windowKind === 'floating' ? startFloating(shell) : startMainWindow(shell, host)}</StrictMode>);

function startFloating(floatingShell: ShellRecord) {
  document.documentElement.setAttribute('data-window', 'floating');
  followLanguage(document.documentElement);
  const { store } = createFloatingMirror(floatingShell.platform.floating);
  return <FloatingApp mirror={store} floating={floatingShell.platform.floating} WindowControls={floatingShell.WindowControls} />;
}

function startMainWindow(mainShell: ShellRecord, mainHost: Host) {
  const root = document.documentElement;
  const page: MainPage = {
    root,
    storage: pageStorage(),
    systemReducesMotion: window.matchMedia('(prefers-reduced-motion: reduce)').matches,
    background: () => getComputedStyle(root).backgroundColor,
    now: () => new Date(),
    closeWindow: () => window.close(),
  };
  return <MainApp main={startMain(mainShell, mainHost, page, { languageOverride })} />;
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
