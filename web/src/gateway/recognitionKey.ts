import type { GatewayClient, RequestOptions } from './client';
import { GatewayError } from './gatewayError';
import type { RecognitionKeyRequest } from './operations';

// Temporary recognition keys for service mode, in the form the recognition
// adapters take their credentials.

/** The recognition providers the gateway issues keys for. */
export const GATEWAY_RECOGNITION_PROVIDERS: readonly string[] = ['soniox'];

/** A gateway-issued key, as a recognition adapter's auth record. */
export interface TokenAuth {
  readonly kind: 'token';
  readonly token: string;
  /** Unix milliseconds. */
  readonly expiresAt: number;
  /** How long one connection on this key may last; the session rotates before. */
  readonly maxSessionMs?: number;
}

export interface RecognitionKey {
  readonly auth: TokenAuth;
  /** Where the provider is reached with this key. */
  readonly wsUrl: string;
  /** Names the key when its connection fails, for the next request's `abandoned`. */
  readonly keyRef: string | null;
  /** Session time the gateway has counted so far, when it said. */
  readonly sessionSeconds: number | null;
}

/** Asks the gateway for a recognition key for `providerId`. */
export async function requestRecognitionKey(
  client: Pick<GatewayClient, 'asrKey'>,
  providerId: string,
  request: RecognitionKeyRequest,
  options: RequestOptions = {},
): Promise<RecognitionKey> {
  if (!GATEWAY_RECOGNITION_PROVIDERS.includes(providerId)) {
    throw new GatewayError('protocol', { message: `protocol: no gateway keys for ${providerId}` });
  }
  const answer = await client.asrKey(request, options);
  return {
    auth: {
      kind: 'token',
      token: answer.apiKey,
      expiresAt: answer.expiresAt,
      ...(answer.maxSessionSeconds === undefined ? {} : { maxSessionMs: answer.maxSessionSeconds * 1000 }),
    },
    wsUrl: answer.wsUrl,
    keyRef: answer.keyRef ?? null,
    sessionSeconds: answer.sessionSeconds ?? null,
  };
}
