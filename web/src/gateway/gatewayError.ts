import { AppError } from '../base/appError';

/** Codes the gateway service puts into an error body's `error.code`. */
export const SERVICE_CODES = [
  'auth.invalid',
  'user.disabled',
  'rate.limited',
  'service.paused',
  'model.not_allowed',
  'request.too_large',
  'upstream.error',
  'upstream.timeout',
  'telemetry.invalid',
  'request.invalid',
  'request.duplicate',
  'not.found',
  'internal.error',
  'telemetry.quota',
  'client.outdated',
  'asr.busy',
] as const;

/** Codes the client gives failures that carry no service code. */
export const CLIENT_CODES = ['network', 'timeout', 'protocol', 'aborted', 'auth.missing'] as const;

export type ServiceCode = (typeof SERVICE_CODES)[number];
export type GatewayErrorCode = ServiceCode | (typeof CLIENT_CODES)[number];

/** The account states that refuse every authenticated request until the user signs in again. */
export type BlockedCode = 'auth.invalid' | 'user.disabled';

const RETRYABLE: ReadonlySet<GatewayErrorCode> = new Set([
  'network',
  'timeout',
  'rate.limited',
  'telemetry.quota',
  'upstream.error',
  'upstream.timeout',
  'internal.error',
]);

export function isServiceCode(value: unknown): value is ServiceCode {
  return typeof value === 'string' && (SERVICE_CODES as readonly string[]).includes(value);
}

export function isBlockedCode(code: GatewayErrorCode): code is BlockedCode {
  return code === 'auth.invalid' || code === 'user.disabled';
}

export interface GatewayErrorDetails {
  /** The HTTP status of the answer; absent when none came. */
  readonly status?: number;
  /** "Retry-After" of the answer, in seconds. */
  readonly retryAfterSec?: number;
  /** "X-Vorn-Min-Version" of the answer: the oldest version the service still serves. */
  readonly minVersion?: string;
  /** For logs only; never holds the token or the install id. */
  readonly message?: string;
  readonly cause?: unknown;
}

/** A failed request to the vendor gateway; retryable exactly for the transient codes. */
export class GatewayError extends AppError<GatewayErrorCode> {
  override readonly name = 'GatewayError';
  readonly status?: number;
  readonly retryAfterSec?: number;
  readonly minVersion?: string;

  constructor(code: GatewayErrorCode, details: GatewayErrorDetails = {}) {
    super(code, {
      message: details.message ?? code,
      retryable: RETRYABLE.has(code),
      ...(Object.hasOwn(details, 'cause') ? { cause: details.cause } : {}),
    });
    if (details.status !== undefined) this.status = details.status;
    if (details.retryAfterSec !== undefined) this.retryAfterSec = details.retryAfterSec;
    if (details.minVersion !== undefined) this.minVersion = details.minVersion;
  }
}

/** The gateway error a failure stands for; anything that is not one is a local fault, `protocol`. */
export function asGatewayError(failure: unknown): GatewayError {
  if (failure instanceof GatewayError) return failure;
  return new GatewayError('protocol', { message: 'unexpected failure', cause: failure });
}
