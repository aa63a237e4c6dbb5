import { isBuiltinAsrProvider, type BuiltinAsrProviderId } from './catalog';
import { isObject } from './fields';
import { readOrigin } from './origin';

// A built-in recognition provider can be pointed at another host than the one its
// documentation names: a regional deployment (data residency), a self-hosted
// endpoint, or a local stand-in. Only the origin is configurable; the adapter keeps
// its documented paths and switches between http(s) and ws(s) itself.

const ENDPOINT_SCHEMES = { secure: ['https:', 'wss:'], loopbackOnly: ['http:', 'ws:'] } as const;

/** Provider id → origin used in place of the documented host. */
export type AsrEndpoints = Readonly<Partial<Record<BuiltinAsrProviderId, string>>>;

/** The origin an endpoint setting names, or null when it is not an acceptable one. */
export function asrEndpointOrigin(value: unknown): string | null {
  return readOrigin(value, ENDPOINT_SCHEMES);
}

/** Valid entries of a stored endpoint map; anything else is dropped. */
export function readAsrEndpoints(value: unknown): Partial<Record<BuiltinAsrProviderId, string>> {
  const endpoints: Partial<Record<BuiltinAsrProviderId, string>> = {};
  if (!isObject(value)) return endpoints;
  for (const [id, address] of Object.entries(value)) {
    const origin = asrEndpointOrigin(address);
    if (isBuiltinAsrProvider(id) && origin !== null) endpoints[id] = origin;
  }
  return endpoints;
}

export interface RegionalAsrEndpoint {
  readonly provider: BuiltinAsrProviderId;
  /** A short region name for the choice ("EU"). */
  readonly region: string;
  readonly origin: string;
}

/** Regional hosts that providers document, offered as choices beside a typed address. */
export const REGIONAL_ASR_ENDPOINTS: readonly RegionalAsrEndpoint[] = Object.freeze([
  { provider: 'deepgram', region: 'EU', origin: 'https://api.eu.deepgram.com' },
  { provider: 'deepgram', region: 'US', origin: 'https://api.us.deepgram.com' },
  { provider: 'assemblyai', region: 'EU', origin: 'https://streaming.eu.assemblyai.com' },
  { provider: 'assemblyai', region: 'US', origin: 'https://streaming.us.assemblyai.com' },
  { provider: 'soniox', region: 'EU', origin: 'wss://stt-rt.eu.soniox.com' },
]);
