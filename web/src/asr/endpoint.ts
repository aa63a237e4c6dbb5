import type { AsrEndpoints, BuiltinAsrProviderId } from '../state/settings';
import type { AuthRecord } from './adapter';

// A provider's host is configuration (regional, self-hosted or a local stand-in);
// its paths are not. Token and setup requests go to the same host as the socket.

export interface ServiceOrigin {
  /** "https://host[:port]" (or "http:" for a loopback host). */
  readonly http: string;
  /** "wss://host[:port]" (or "ws:" for a loopback host). */
  readonly ws: string;
}

const TO_WS: Readonly<Record<string, string>> = { 'https:': 'wss:', 'http:': 'ws:', 'wss:': 'wss:', 'ws:': 'ws:' };
const TO_HTTP: Readonly<Record<string, string>> = { 'wss:': 'https:', 'ws:': 'http:', 'https:': 'https:', 'http:': 'http:' };

/** The origin a provider's adapter uses: the configured one, else its documented host. */
export function serviceOrigin(endpoints: AsrEndpoints, id: BuiltinAsrProviderId, documented: string): ServiceOrigin {
  const origin = endpoints[id] ?? documented;
  const colon = origin.indexOf(':') + 1;
  const scheme = origin.slice(0, colon);
  const rest = origin.slice(colon);
  return { http: `${TO_HTTP[scheme] ?? 'https:'}${rest}`, ws: `${TO_WS[scheme] ?? 'wss:'}${rest}` };
}

/**
 * The WebSocket address a connection opens: where a gateway-issued key belongs
 * when the gateway said, else `configured` (the service origin with the documented path).
 */
export function socketAddress(auth: AuthRecord, configured: string): string {
  return auth.kind === 'token' && auth.wsUrl !== undefined ? auth.wsUrl : configured;
}

/** A base URL as a custom provider gives it, with `path` added to its own path; null when it is not a URL. */
export function underBaseUrl(baseUrl: string, path: string): URL | null {
  const url = parseUrl(baseUrl);
  if (url !== null) url.pathname = `${url.pathname.replace(/\/+$/, '')}${path}`;
  return url;
}

export function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}
