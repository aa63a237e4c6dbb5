import { assertNever } from '../base/assertNever';
import { messageOf } from '../bridge/errors';
import type { TrayModel } from '../bridge/desktop';
import type { Platform } from '../bridge/platform';
import { isSessionIdle, type SessionLink, type SessionState } from '../state/stores/session';
import { subscribeLanguage, t } from '../state/texts';

export const APP_NAME = 'vorn';

/** The tray knows four states: both kinds of connecting look alike, an error looks idle. */
export function trayState(session: SessionState): TrayModel['state'] {
  switch (session) {
    case 'live':
      return 'live';
    case 'paused':
      return 'paused';
    case 'connecting':
    case 'reconnecting':
      return 'connecting';
    case 'idle':
    case 'error':
      return 'idle';
    default:
      return assertNever(session, 'session state');
  }
}

const TOGGLE_TEXT = { idle: 'tray.start', live: 'tray.pause', connecting: 'tray.pause', paused: 'tray.resume' } as const;

export function trayModel(session: SessionState): TrayModel {
  const state = trayState(session);
  return {
    state,
    tooltip: t(`tray.tooltip.${state}`, { name: APP_NAME }),
    show: t('tray.show'),
    toggle: t(TOGGLE_TEXT[state]),
    floating: t('tray.floating'),
    quit: t('tray.quit'),
  };
}

export interface TrayWiring {
  readonly platform: Pick<Platform, 'tray' | 'floating' | 'log'>;
  readonly session: SessionLink;
}

/** Builds the tray menu, keeps it current and runs its toggle entry; gives the teardown. */
export function startTray({ platform, session }: TrayWiring): () => void {
  const tray = platform.tray;
  if (tray === undefined) return () => undefined;
  let sentJson: string | null = null;
  let ready = false;
  let stopped = false;

  const update = () => {
    if (stopped || !ready) return;
    const model = trayModel(session.getState().state);
    const json = JSON.stringify(model);
    if (json === sentJson) return;
    sentJson = json;
    tray.update(model).catch((failure: unknown) => {
      // Forgetting what was sent makes the next change send the whole model again.
      sentJson = null;
      platform.log('warn', `tray.update_failed ${messageOf(failure)}`);
    });
  };

  const toggle = async () => {
    const wasIdle = isSessionIdle(session.getState().state);
    try {
      await session.getState().toggle?.();
    } finally {
      // A start that did not happen (nothing set up yet, say) needs the main window.
      if (wasIdle && isSessionIdle(session.getState().state)) platform.floating.showMain().catch(() => undefined);
    }
  };

  // The menu is sent once the host has its tray; a tray that failed to appear is
  // still offered the model, in case it shows up late.
  void tray
    .ready()
    .catch(() => undefined)
    .then(() => {
      ready = true;
      update();
    });
  const removeSession = session.subscribe((state, previous) => {
    if (state.state !== previous.state) update();
  });
  const removeLanguage = subscribeLanguage(update);
  const removeToggle = tray.onToggle(() => void toggle().catch(() => undefined));

  return () => {
    stopped = true;
    removeSession();
    removeLanguage();
    removeToggle();
  };
}
