import type { XfyunCredential } from '../../credentials';
import { hmacBase64 } from '../../signing/hmac';
import { md5Hex } from '../../signing/md5';

// iFLYTEK's realtime transcription signs the address with `signa`: Base64 of the
// HMAC-SHA1, under the API key, of the MD5 hex of the app id followed by the time.

const PATH = '/v1/ws';

export interface XfyunUrlInput {
  /** "wss://host[:port]" */
  readonly origin: string;
  readonly credential: XfyunCredential;
  readonly language: string;
  readonly speakers: boolean;
  /** Unix seconds. */
  readonly nowS: number;
}

function xfyunSigna(appId: string, apiKey: string, ts: string): Promise<string> {
  return hmacBase64('SHA-1', apiKey, md5Hex(appId + ts));
}

export async function xfyunSignedUrl(input: XfyunUrlInput): Promise<string> {
  const ts = String(input.nowS);
  const query = new URLSearchParams({
    appid: input.credential.appId,
    ts,
    signa: await xfyunSigna(input.credential.appId, input.credential.apiKey, ts),
    lang: input.language,
    pd: 'edu',
    ...(input.speakers ? { roleType: '2' } : {}),
  });
  return `${input.origin}${PATH}?${query.toString()}`;
}
