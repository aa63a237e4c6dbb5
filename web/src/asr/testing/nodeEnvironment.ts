import { randomBytes } from 'node:crypto';
import WebSocket from 'ws';
import type { AsrEndpoints } from '../../state/settings';
import { systemClock, type AsrClock, type AsrEnvironment } from '../environment';
import { nodeHostSocket } from './nodeHostSocket';

/** An environment for adapters in Node: `ws` stands in for the page's and the host's WebSocket, real fetch and timers. */
export function nodeEnvironment(
  options: { readonly endpoints?: AsrEndpoints; readonly clock?: AsrClock; readonly hostSocket?: boolean } = {},
): AsrEnvironment {
  return {
    pageSocket: (url, protocols) => new WebSocket(url, protocols === undefined ? undefined : [...protocols]),
    ...(options.hostSocket === false ? {} : { hostSocket: nodeHostSocket }),
    fetch: (input, init) => fetch(input, init),
    clock: options.clock ?? systemClock,
    endpoints: () => options.endpoints ?? {},
    randomBytes: (length) => new Uint8Array(randomBytes(length)),
  };
}
