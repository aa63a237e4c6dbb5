import type { Platform } from '../bridge/platform';
import { systemClock, type AsrEnvironment } from '../asr/environment';
import type { AsrEndpoints } from '../state/settings';

/**
 * Recognition adapters as the page runs them: its own WebSocket and fetch, the
 * host's socket for handshakes with headers, and the endpoints of the settings.
 */
export function pageAsrEnvironment(platform: Pick<Platform, 'network'>, endpoints: () => AsrEndpoints): AsrEnvironment {
  return {
    pageSocket: (url, protocols) => new WebSocket(url, protocols === undefined ? undefined : [...protocols]),
    hostSocket: (url, options) => platform.network.websocket(url, options),
    fetch: (input, init) => fetch(input, init),
    clock: systemClock,
    endpoints,
    randomBytes: (length) => crypto.getRandomValues(new Uint8Array(length)),
  };
}
