// Providers that sign their socket addresses take a Base64 HMAC of a text they
// describe; Web Crypto computes it in the page and in Node alike.

export type HmacHash = 'SHA-1' | 'SHA-256';

/** Base64 of the HMAC of the UTF-8 bytes of `message` under the UTF-8 bytes of `key`. */
export async function hmacBase64(hash: HmacHash, key: string, message: string): Promise<string> {
  const encoder = new TextEncoder();
  const cryptoKey = await crypto.subtle.importKey('raw', encoder.encode(key), { name: 'HMAC', hash }, false, ['sign']);
  const signature = new Uint8Array(await crypto.subtle.sign('HMAC', cryptoKey, encoder.encode(message)));
  let binary = '';
  for (const byte of signature) binary += String.fromCharCode(byte);
  return btoa(binary);
}
