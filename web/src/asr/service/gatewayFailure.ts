import { GatewayError, type GatewayErrorCode } from '../../gateway';
import { AsrError, type AsrErrorCode } from '../asrError';

// A key request that failed in service mode is the failure of the recognition it
// was for: the session machine reconnects or stops on it as on a provider's.

interface Mapped {
  readonly code: AsrErrorCode;
  readonly retryable: boolean;
}

const AUTH: Mapped = { code: 'auth', retryable: false };
const BUSY: Mapped = { code: 'quota', retryable: true };
const UNSUPPORTED: Mapped = { code: 'unsupported', retryable: false };
const TRANSIENT: Mapped = { code: 'network', retryable: true };
const PROTOCOL: Mapped = { code: 'protocol', retryable: false };

// Every code spelled out, so a code the gateway adds later must be placed here.
const BY_GATEWAY_CODE: Readonly<Record<GatewayErrorCode, Mapped>> = {
  'auth.invalid': AUTH,
  'auth.missing': AUTH,
  'user.disabled': AUTH,
  'rate.limited': BUSY,
  'asr.busy': BUSY,
  'service.paused': UNSUPPORTED,
  'client.outdated': UNSUPPORTED,
  network: TRANSIENT,
  timeout: TRANSIENT,
  aborted: TRANSIENT,
  'upstream.error': TRANSIENT,
  'upstream.timeout': TRANSIENT,
  'internal.error': TRANSIENT,
  'request.duplicate': TRANSIENT,
  protocol: PROTOCOL,
  'model.not_allowed': PROTOCOL,
  'request.too_large': PROTOCOL,
  'request.invalid': PROTOCOL,
  'not.found': PROTOCOL,
  'telemetry.invalid': PROTOCOL,
  'telemetry.quota': PROTOCOL,
};

/** The recognition error a failed gateway request stands for; the gateway's error stays its cause. */
export function recognitionErrorOf(failure: unknown): AsrError {
  const gatewayCode = failure instanceof GatewayError ? failure.code : 'protocol';
  const { code, retryable } = BY_GATEWAY_CODE[gatewayCode];
  return new AsrError(code, { retryable, detail: `gateway ${gatewayCode}`, cause: failure });
}
