import type { Platform } from '../bridge/platform';
import { systemClock, type AsrEnvironment, type LocalRecognizerRoute } from '../asr/environment';
import type { AsrEndpoints } from '../state/settings';

/**
 * Recognition adapters as the page runs them: its own WebSocket and fetch, the
 * host's socket for handshakes with headers, the host's own recogniser, and the
 * endpoints of the settings.
 */
export function pageAsrEnvironment(
  platform: Pick<Platform, 'network'>,
  endpoints: () => AsrEndpoints,
  localRecognizer?: LocalRecognizerRoute,
): AsrEnvironment {
  return {
    ...(localRecognizer === undefined ? {} : { localRecognizer }),
    pageSocket: (url, protocols) => new WebSocket(url, protocols === undefined ? undefined : [...protocols]),
    hostSocket: (url, options) => platform.network.websocket(url, options),
    fetch: (input, init) => fetch(input, init),
    clock: systemClock,
    endpoints,
    randomBytes: (length) => crypto.getRandomValues(new Uint8Array(length)),
  };
}
