// Tuning of one session machine. Fixed at creation, except the two fields that
// `updateConfig` may change while a session runs.

export interface SessionConfig {
  readonly connectTimeoutMs: number;
  readonly finalWaitMs: number;
  readonly backoffMs: readonly number[];
  readonly bufferedBackoffMaxMs: number;
  readonly fastRetries: number;
  readonly slowRetryMs: number;
  /** Null: no limit per window (own keys). */
  readonly maxAttemptsPerWindow: number | null;
  readonly attemptWindowMs: number;
  readonly recoveryAttemptReserve: number;
  readonly reserveReleaseMs: number;
  readonly recoveryDebounceMs: number;
  readonly maxReconnectMs: number;
  /** Null: never pause by itself. */
  readonly autoPauseSilenceMs: number | null;
  readonly autoResume: boolean;
  readonly autoResumeSpeechMs: number;
  readonly resumeBackfillMs: number;
  readonly energyProbeMs: number;
  readonly energyProbeBackoffMs: number;
  readonly energyProbeMaxBackoffMs: number;
  readonly bufferMs: number;
  readonly stallTimeoutMs: number;
  readonly offlineStallTimeoutMs: number;
  readonly reconfigureBreakWaitMs: number;
  readonly rotateLeadMs: number;
  readonly rotateForceMarginMs: number;
  readonly pauseHoldMs: number;
  /** Null: buffered audio is always replayed, never handed over. */
  readonly backfillMinMs: number | null;
  readonly backfillKeepsAudio: boolean;
}

export const DEFAULT_SESSION_CONFIG: SessionConfig = {
  connectTimeoutMs: 15_000,
  finalWaitMs: 1500,
  backoffMs: [500, 1000, 2000, 4000, 8000, 10_000],
  bufferedBackoffMaxMs: 2000,
  fastRetries: 3,
  slowRetryMs: 20_000,
  maxAttemptsPerWindow: 5,
  attemptWindowMs: 60_000,
  recoveryAttemptReserve: 1,
  reserveReleaseMs: 15_000,
  recoveryDebounceMs: 2000,
  maxReconnectMs: 600_000,
  autoPauseSilenceMs: 30_000,
  autoResume: true,
  autoResumeSpeechMs: 800,
  resumeBackfillMs: 2000,
  energyProbeMs: 15_000,
  energyProbeBackoffMs: 30_000,
  energyProbeMaxBackoffMs: 120_000,
  bufferMs: 120_000,
  stallTimeoutMs: 3000,
  offlineStallTimeoutMs: 1500,
  reconfigureBreakWaitMs: 8000,
  rotateLeadMs: 45_000,
  rotateForceMarginMs: 20_000,
  pauseHoldMs: 0,
  backfillMinMs: null,
  backfillKeepsAudio: true,
};

export type RuntimeConfig = Pick<SessionConfig, 'autoPauseSilenceMs' | 'autoResume'>;

/** Fixed constants of the machine. */
export const CAPTURE_START_TIMEOUT_MS = 10_000;
export const CAPTURE_STOP_TIMEOUT_MS = 5000;
export const CAPTURE_HUNG_START_MS = 5000;
export const MAX_PROVIDER_DRAIN_MS = 7000;
export const STALL_CONFIRM_MS = 300;
export const SPEECH_PREROLL_MS = 300;
export const SENT_LOG_TRIM_EVERY = 25;
/** Without a committed time from the provider, more than this is not worth keeping to replay. */
export const UNCOMMITTED_LOG_MAX_MS = 15_000;
export const MIN_BACKFILL_MS = 1000;

export type PlannedReason = 'context' | 'settings' | 'rotate';
