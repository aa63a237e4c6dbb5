import type { Log } from '../bridge/events';
import type { BlockedCode, GatewayError } from './gatewayError';
import type { Delivered, FetchLike } from './send';
import type { GatewayTimers } from './timers';

// What one gateway operation is, and what the client is given to run operations.

/**
 * "none": no token is sent. "account": the token is sent, and a blocked account is
 * refused before anything goes out. "evenWhenBlocked": the token is sent whatever
 * the account's state (signing out, asking after or cancelling a running job).
 */
export type AuthMode = 'none' | 'account' | 'evenWhenBlocked';

export type RequestBody =
  | { readonly kind: 'json'; readonly value: unknown }
  | { readonly kind: 'raw'; readonly bytes: Uint8Array<ArrayBuffer>; readonly type: string; readonly gzip: boolean };

export interface Operation<T> {
  /** For log lines. */
  readonly name: string;
  readonly method: 'GET' | 'POST';
  /** Path and query below the gateway origin. */
  readonly path: string;
  readonly auth: AuthMode;
  /** Writes carry an idempotency id in "X-Vorn-Request": the caller's, or a new one. */
  readonly write?: { readonly requestId: string | null; readonly freshIdOnDuplicate: boolean };
  readonly retries: boolean;
  readonly timeoutMs?: number;
  /** The outcome is not reported to the official store. */
  readonly quiet: boolean;
  readonly body?: RequestBody;
  readonly headers?: Readonly<Record<string, string>>;
  readonly acceptNotModified?: boolean;
  /** The caller's value from the answer; null when the answer breaks the contract. */
  readonly read: (delivered: Delivered) => T | null;
}

export type GatewayOutcome = { readonly ok: true } | { readonly ok: false; readonly error: GatewayError };

/** What the client asks of settings, the credential store and the official store. */
export interface GatewayHooks {
  /** The gateway origin in use; null when none is configured. */
  baseUrl(): string | null;
  installId(): Promise<string>;
  /** The application's version, "0.0.0" when unknown. */
  version(): Promise<string>;
  /** The account token, null when none is stored; rejects with `aborted` once the account changed. */
  token(): Promise<string | null>;
  newRequestId(): string;
  /** The account's blocking code; `aborted` once the account changed. */
  blocked(): BlockedCode | 'aborted' | null;
  onOutcome(outcome: GatewayOutcome): void;
}

export interface GatewayRuntime {
  readonly fetch: FetchLike;
  readonly timers: GatewayTimers;
  readonly log: Log;
  /** Counts a failure for the usage summary, under the kind "gw". */
  readonly countError?: (kind: 'gw', code: string) => void;
}

export const DEFAULT_TIMEOUT_MS = 10_000;
