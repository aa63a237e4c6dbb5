import type { AsrClock } from '../../asr/environment';
import type { Log } from '../../bridge/events';
import type { AppStateGroup } from '../../bridge/platform';
import { gatewayErrorKey, TOKEN_SECRET_ID, type GatewayClient, type GatewayErrorCode, type OfficialGateway } from '../../gateway';
import type { Notice, ServiceMode } from './controllerDeps';
import { resendOutbox } from './outboxResend';
import { serviceReadyCheck } from './readyCheck';
import { beginServiceSession } from './serviceSession';
import { createUsageOutbox } from './usageOutbox';

// Service mode as the live controller uses it, made from the window's gateway
// wiring: the ready check, one session per start, and the gateway's error texts.

export interface ServiceModeOptions {
  readonly official: Pick<OfficialGateway, 'store' | 'generations' | 'report'> & { client(): Pick<GatewayClient, 'asrKey' | 'asrUsage'> };
  readonly secrets: { get(id: string): Promise<string | null> };
  readonly appState: Pick<AppStateGroup, 'load' | 'save'>;
  readonly clock: AsrClock;
  readonly wallNow: () => number;
  readonly newId: () => string;
  readonly log: Log;
  readonly notify: (notice: Notice) => void;
}

const SIGN_IN_CODES: ReadonlySet<GatewayErrorCode> = new Set(['auth.invalid', 'auth.missing']);

export function createServiceMode(options: ServiceModeOptions): ServiceMode {
  const { official } = options;
  const { store, generations } = official;
  const outbox = createUsageOutbox(options.appState, options.wallNow);
  return {
    changingAccount: () => store.getState().changingAccount,
    readyCheck: (signal) =>
      serviceReadyCheck(
        {
          blocked: () => store.getState().blocked,
          token: () => options.secrets.get(TOKEN_SECRET_ID),
          account: () => {
            const generation = generations.current();
            return () => generations.owns(generation);
          },
          record: (error) => official.report(generations.current(), { ok: false, error }),
          resend: () => void resendOutbox(official.client(), outbox).catch(() => undefined),
        },
        signal,
      ),
    begin: (stop) =>
      beginServiceSession({
        client: () => official.client(),
        outbox,
        clock: options.clock,
        wallNow: options.wallNow,
        newId: options.newId,
        log: options.log,
        notify: options.notify,
        showMeter: (meter) => store.setState({ meter }),
        stop,
      }),
    errorNotice: () => {
      const code = store.getState().lastError;
      if (code === null) return null;
      return { kind: 'error', key: gatewayErrorKey(code), ...(SIGN_IN_CODES.has(code) ? { action: 'account' as const } : {}) };
    },
  };
}
