import { HostError, messageOf } from './errors';
import type { Host } from './host';
import type { Remove } from './listeners';
import type { Platform, WindowKind } from './platform';

// The shell record: the platform plus the few facilities of the shell itself.
// It is registered once at start; every other part reaches the host through it.

export interface Shell {
  readonly platform: Platform;
  /** The system folder picker, opened at `start`; the chosen folder or null. */
  pickFolder(start: string | null, title?: string | null): Promise<string | null>;
  /** Switches on developer views; false in a shipped build. */
  readonly dev: boolean;
  appVersion(): Promise<string>;
  /**
   * Paints a window's own background ("#rrggbb") so that it never flashes white
   * before the page or after a theme change. Never fails.
   */
  setBackground(window: WindowKind, color: string): Promise<void>;
  /** The build identifier, when the build supplied a well-formed one. */
  readonly appBuild: string | null;
  /** Main window only: calls back with true while the main window is minimised or hidden. */
  readonly watchWindowAway?: (callback: (away: boolean) => void) => Remove;
  /** Main window only: memory of the host and its children, in MB. */
  readonly appMemoryMb?: () => Promise<number>;
}

const BUILD_ID = /^[0-9a-f]{7,40}(?:\.dirty)?$/;

/** Keeps a build identifier only when it is a commit hash, optionally ".dirty". */
export function validBuild(build: unknown): string | null {
  return typeof build === 'string' && BUILD_ID.test(build) ? build : null;
}

/** What the away watcher needs of the page. */
export interface PageWindow {
  readonly addEventListener: (type: 'resize' | 'visibilitychange', listener: () => void) => void;
  readonly removeEventListener: (type: 'resize' | 'visibilitychange', listener: () => void) => void;
  /** True while the page is not shown (the window is minimised or hidden). */
  readonly hidden: () => boolean;
}

export function watchWindowAway(
  platform: Platform,
  page: PageWindow,
  callback: (away: boolean) => void,
): Remove {
  let stopped = false;
  let hostSaysHidden = false;
  let last: boolean | null = null;
  const evaluate = () => {
    if (stopped) return;
    const away = hostSaysHidden || page.hidden();
    if (away === last) return;
    last = away;
    callback(away);
  };
  const removeVisible =
    platform.lifecycle?.onMainVisible((visible) => {
      hostSaysHidden = !visible;
      evaluate();
    }) ?? (() => undefined);
  page.addEventListener('resize', evaluate);
  page.addEventListener('visibilitychange', evaluate);
  evaluate();
  return () => {
    stopped = true;
    removeVisible();
    page.removeEventListener('resize', evaluate);
    page.removeEventListener('visibilitychange', evaluate);
  };
}

export interface ShellOptions {
  readonly dev: boolean;
  readonly build: unknown;
  readonly page: PageWindow;
}

export function createShell(host: Pick<Host, 'invoke'>, platform: Platform, options: ShellOptions): Shell {
  const { invoke } = host;
  const shell: Shell = {
    platform,
    pickFolder: (start, title = null) => invoke<string | null>('shell_pick_folder', { title, start }),
    dev: options.dev,
    appVersion: () => invoke<string>('shell_app_version'),
    setBackground: (window, color) =>
      invoke('shell_set_background', { window, color }).then(
        () => undefined,
        (failure: unknown) => {
          // A host without the facility keeps its own background; that is no news.
          if (failure instanceof HostError && failure.unknownCommand) return;
          platform.log('warn', `window.background_failed ${messageOf(failure)}`);
        },
      ),
    appBuild: validBuild(options.build),
  };
  if (platform.window !== 'main') return shell;
  return {
    ...shell,
    watchWindowAway: (callback) => watchWindowAway(platform, options.page, callback),
    appMemoryMb: () => invoke<number>('app_memory'),
  };
}

let registered: Shell | null = null;

export function registerShell(shell: Shell): void {
  registered = shell;
}

/** The shell record of this window. */
export function shell(): Shell {
  if (registered === null) throw new Error('the shell record is not registered yet');
  return registered;
}
