import type { GatewayError } from './gatewayError';

/** Waits before the 2nd and the 3rd attempt; there is no 4th. */
export const RETRY_WAITS_MS = [500, 1500] as const;
/** A service that asks for a longer pause than this is not waited for. */
const MAX_RATE_LIMIT_WAIT_MS = 5000;

export interface RetryPolicy {
  /** The operation may be sent again at all. */
  readonly retries: boolean;
  /** A write whose id the service still holds gets a new id instead of giving up. */
  readonly freshIdOnDuplicate: boolean;
}

export interface RetryStep {
  readonly waitMs: number;
  readonly renewRequestId: boolean;
}

/** What follows the failed attempt number `attempt` (0 for the first): another one, or none. */
export function nextRetry(error: GatewayError, attempt: number, policy: RetryPolicy): RetryStep | null {
  const waitMs = RETRY_WAITS_MS[attempt];
  if (!policy.retries || waitMs === undefined) return null;
  if (error.code === 'request.duplicate' && policy.freshIdOnDuplicate) return { waitMs, renewRequestId: true };
  if (!error.retryable) return null;
  if (error.code !== 'rate.limited') return { waitMs, renewRequestId: false };
  // Only a short pause the service names itself is worth waiting for here.
  const askedMs = error.retryAfterSec === undefined ? Infinity : error.retryAfterSec * 1000;
  if (askedMs > MAX_RATE_LIMIT_WAIT_MS) return null;
  return { waitMs: Math.max(waitMs, askedMs), renewRequestId: false };
}
