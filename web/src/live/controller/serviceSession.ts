import type { TokenAuth } from '../../asr/adapter';
import type { AsrClock } from '../../asr/environment';
import { requestServiceKey } from '../../asr/service/serviceKey';
import type { Log } from '../../bridge/events';
import type { GatewayClient, MeterStatus } from '../../gateway';
import type { TextKey } from '../../state/texts';
import type { Notice } from './controllerDeps';
import { ServiceMeter, type MeterStopReason } from './serviceMeter';
import type { UsageOutbox } from './usageOutbox';
import type { UsageSink } from './usageMeter';

// One service-mode recording: its session id at the gateway, the temporary keys
// its connections run on, and the meter that reports its usage.

const PROVIDER = 'soniox';
const REMEMBERED_FAILED_KEYS = 3;
const STOP_NOTICE_MS = 10_000;

const STOP_TEXTS: Readonly<Record<MeterStopReason, TextKey>> = {
  offline: 'official.stop.offline',
  'auth.invalid': 'official.stop.authInvalid',
  'user.disabled': 'official.stop.userDisabled',
};

export interface ServiceSessionDeps {
  readonly client: () => Pick<GatewayClient, 'asrKey' | 'asrUsage'>;
  readonly outbox: UsageOutbox;
  readonly clock: AsrClock;
  readonly wallNow: () => number;
  readonly newId: () => string;
  readonly log: Log;
  readonly notify: (notice: Notice) => void;
  /** Shows the meter's status (null when the session is over). */
  readonly showMeter: (status: MeterStatus | null) => void;
  /** Asks the controller to stop the recording. */
  readonly stop: () => void;
}

export interface ServiceSession extends UsageSink {
  readonly id: string;
  /** The machine's credentials: a key for this session from the gateway. */
  auth(signal: AbortSignal, contextTokens: number): Promise<TokenAuth>;
  /** Sends the final report and clears the meter's status; once. */
  finish(): Promise<void>;
}

export function beginServiceSession(deps: ServiceSessionDeps): ServiceSession {
  const id = deps.newId();
  const failedKeys: string[] = [];
  let keyRef: string | null = null;
  let stopReason: MeterStopReason | 'user' = 'user';
  const meter = new ServiceMeter({
    client: deps.client,
    outbox: deps.outbox,
    clock: deps.clock,
    wallNow: deps.wallNow,
    session: id,
    newRequestId: deps.newId,
    log: deps.log,
    onStatus: deps.showMeter,
    onStop: (reason) => {
      stopReason = reason;
      deps.log('warn', `official.recording_stopped reason=${reason}`);
      deps.notify({
        kind: 'error',
        key: STOP_TEXTS[reason],
        durationMs: STOP_NOTICE_MS,
        ...(reason === 'offline' ? {} : { action: 'account' as const }),
      });
      deps.stop();
    },
  });
  meter.start();
  let finished: Promise<void> | null = null;

  return {
    id,
    async auth(signal, contextTokens) {
      const key = await requestServiceKey(
        deps.client(),
        PROVIDER,
        { session: id, contextTokens, abandoned: failedKeys.slice(-REMEMBERED_FAILED_KEYS) },
        { signal },
      );
      keyRef = key.keyRef;
      meter.keyIssued();
      return key.auth;
    },
    addAudioMs: (ms) => meter.addAudioMs(ms),
    addOutputTokens: (tokens) => meter.addOutputTokens(tokens),
    connectionEnded(failed) {
      if (failed && keyRef !== null && !failedKeys.includes(keyRef)) {
        failedKeys.push(keyRef);
        failedKeys.splice(0, Math.max(0, failedKeys.length - REMEMBERED_FAILED_KEYS));
      }
      if (failed) keyRef = null;
      meter.connectionEnded();
    },
    finish() {
      finished ??= meter.finish().finally(() => {
        deps.log('info', `official.session_end seconds=${Math.floor(meter.seconds)} reason=${stopReason}`);
        deps.showMeter(null);
      });
      return finished;
    },
  };
}
