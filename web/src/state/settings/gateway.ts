import { readOrigin } from './origin';

const GATEWAY_SCHEMES = { secure: ['https:'], loopbackOnly: ['http:'] } as const;

/**
 * The origin of a gateway address, or null when it is not one: https, or plain
 * http to this machine only, with no credentials, path, query or fragment.
 */
export function gatewayOrigin(value: unknown): string | null {
  return readOrigin(value, GATEWAY_SCHEMES);
}
