import { AppError } from '../base/appError';

// Failures of a recognition connection. The session machine reconnects on a
// retryable one and stops on the others, so each adapter decides retryability
// from what the provider told it.

export const ASR_ERROR_CODES = ['auth', 'quota', 'network', 'protocol', 'unsupported', 'unknown'] as const;
export type AsrErrorCode = (typeof ASR_ERROR_CODES)[number];

export class AsrError extends AppError<AsrErrorCode> {
  override readonly name = 'AsrError';

  /** `detail` follows the code in the message ("network: aborted"); it must never hold a credential. */
  constructor(code: AsrErrorCode, options: { readonly detail?: string; readonly retryable?: boolean; readonly cause?: unknown } = {}) {
    const { detail, ...rest } = options;
    super(code, { ...rest, message: detail === undefined || detail === '' ? code : `${code}: ${detail}` });
  }
}

/** A transport failure: the socket or request went away; trying again may work. */
export function networkError(detail?: string, cause?: unknown): AsrError {
  return new AsrError('network', { retryable: true, ...(detail === undefined ? {} : { detail }), ...(cause === undefined ? {} : { cause }) });
}

/** The provider said something this system cannot read; trying again will not help. */
export function protocolError(detail: string): AsrError {
  return new AsrError('protocol', { detail });
}

/** Anything thrown, as an AsrError; unknown failures are retried once more by the session. */
export function toAsrError(failure: unknown): AsrError {
  if (failure instanceof AsrError) return failure;
  return new AsrError('unknown', { retryable: true, detail: failure instanceof Error ? failure.name : 'failure', cause: failure });
}
