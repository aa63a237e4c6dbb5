import type { TencentCredential } from '../../credentials';
import { hmacBase64 } from '../../signing/hmac';

// Tencent Cloud signs the socket address: the parameters sorted by name, joined
// unencoded after the host and path, are signed with the secret key (HMAC-SHA1,
// Base64); the address itself carries every value encoded.

const EXPIRY_S = 3600;

export interface TencentUrlInput {
  /** "wss://host[:port]" */
  readonly origin: string;
  readonly credential: TencentCredential;
  readonly model: string;
  readonly hotwords: readonly string[];
  /** Unix seconds. */
  readonly nowS: number;
  readonly nonce: string;
  readonly voiceId: string;
}

function tencentParams(input: TencentUrlInput): Record<string, string> {
  return {
    secretid: input.credential.secretId,
    timestamp: String(input.nowS),
    expired: String(input.nowS + EXPIRY_S),
    nonce: input.nonce,
    engine_model_type: input.model,
    voice_id: input.voiceId,
    voice_format: '1',
    needvad: '1',
    // Large models give no word times.
    ...(input.model.endsWith('_large') ? {} : { word_info: '2' }),
    ...(input.hotwords.length > 0 ? { hotword_list: input.hotwords.map((term) => `${term}|10`).join(',') } : {}),
  };
}

/** The text Tencent signs: host, path and the sorted, unencoded query. */
export function tencentSignedText(host: string, path: string, params: Readonly<Record<string, string>>): string {
  const query = Object.keys(params)
    .sort()
    .map((name) => `${name}=${params[name]}`)
    .join('&');
  return `${host}${path}?${query}`;
}

export async function tencentSignedUrl(input: TencentUrlInput): Promise<string> {
  const path = `/asr/v2/${input.credential.appId}`;
  const params = tencentParams(input);
  const host = new URL(input.origin).host;
  const signature = await hmacBase64('SHA-1', input.credential.secretKey, tencentSignedText(host, path, params));
  const query = Object.keys(params)
    .sort()
    .map((name) => `${name}=${encodeURIComponent(params[name]!)}`)
    .join('&');
  return `${input.origin}${path}?${query}&signature=${encodeURIComponent(signature)}`;
}
