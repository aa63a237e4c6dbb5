import type { SocketAdaptor, SocketOptions } from '../bridge/hostSocket';
import type { AsrEndpoints } from '../state/settings';
import type { LocalRecognizerRoute } from '../bridge/localRecognizer';

// What adapters need from the world, passed in at start so that tests drive time,
// sockets and requests, and logic never touches page globals.

/** Whatever the clock gives to cancel a timer. */
export type TimerHandle = object | number;

export interface AsrClock {
  /** Monotonic milliseconds. */
  now(): number;
  setTimeout(callback: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
}

/** The part of the page's WebSocket that adapters use. */
export interface WebSocketLike {
  binaryType: string;
  readonly readyState: number;
  send(data: string | Uint8Array<ArrayBuffer>): void;
  close(code?: number, reason?: string): void;
  addEventListener(type: 'open', listener: () => void): void;
  addEventListener(type: 'message', listener: (event: { readonly data: unknown }) => void): void;
  addEventListener(type: 'error', listener: () => void): void;
  addEventListener(type: 'close', listener: (event: { readonly code: number; readonly reason: string }) => void): void;
}

/** Creates a page WebSocket (the `WebSocket` constructor in the page, `ws` in tests). */
export type PageSocketFactory = (url: string, protocols?: readonly string[]) => WebSocketLike;

/** Creates a socket inside the host, for handshakes that need request headers. */
export type HostSocketFactory = (url: string, options: SocketOptions) => SocketAdaptor;

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

// The host's own recogniser: its WebSocket address and the subprotocols that carry the token.
export type { LocalRecognizerRoute };

export interface AsrEnvironment {
  readonly pageSocket: PageSocketFactory;
  /** Absent where the host's WebSocket facility is not available. */
  readonly hostSocket?: HostSocketFactory;
  /** Absent where no host serves the built-in recogniser. */
  readonly localRecognizer?: LocalRecognizerRoute;
  readonly fetch: FetchLike;
  readonly clock: AsrClock;
  /** The configured origins in place of providers' documented hosts. */
  readonly endpoints: () => AsrEndpoints;
  /** Cryptographic randomness (ids, nonces). */
  readonly randomBytes: (length: number) => Uint8Array;
}

export const systemClock: AsrClock = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};
