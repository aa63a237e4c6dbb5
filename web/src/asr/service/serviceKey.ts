import { GATEWAY_RECOGNITION_PROVIDERS, requestRecognitionKey, type GatewayClient, type RecognitionKeyRequest, type RequestOptions } from '../../gateway';
import type { TokenAuth } from '../adapter';
import { AsrError } from '../asrError';
import { recognitionErrorOf } from './gatewayFailure';

// In service mode every connection runs on a temporary provider key that the
// vendor gateway issues for the recording session; this turns one into the
// credentials a recognition adapter takes.

export interface ServiceKey {
  /** Carries the address the key was issued for, which the adapter connects to. */
  readonly auth: TokenAuth;
  /** Names the key in a later request's `abandoned` when its connection fails; null when the gateway gave none. */
  readonly keyRef: string | null;
}

/**
 * A temporary key for `providerId` from the gateway. Failures are `AsrError`s:
 * a provider the gateway issues no keys for is "unsupported" and nothing is
 * asked; gateway failures map as the session machine needs them.
 */
export async function requestServiceKey(
  gateway: Pick<GatewayClient, 'asrKey'>,
  providerId: string,
  request: RecognitionKeyRequest,
  options: RequestOptions = {},
): Promise<ServiceKey> {
  if (!GATEWAY_RECOGNITION_PROVIDERS.includes(providerId)) {
    throw new AsrError('unsupported', { detail: `no service keys for ${providerId}` });
  }
  try {
    const key = await requestRecognitionKey(gateway, providerId, request, options);
    return { auth: { ...key.auth, wsUrl: key.wsUrl }, keyRef: key.keyRef };
  } catch (failure) {
    throw recognitionErrorOf(failure);
  }
}
