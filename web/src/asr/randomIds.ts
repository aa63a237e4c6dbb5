// Identifiers and nonces that providers ask the client to make up, drawn from the
// environment's cryptographic randomness so that tests can pin them.

export type RandomBytes = (length: number) => Uint8Array;

const LOWER_ALPHANUMERIC = 'abcdefghijklmnopqrstuvwxyz0123456789';
const HEX = '0123456789abcdef';

/** `length` characters of `alphabet`; bytes that would bias the choice are drawn again. */
function randomText(randomBytes: RandomBytes, alphabet: string, length: number): string {
  const limit = 256 - (256 % alphabet.length);
  let text = '';
  while (text.length < length) {
    for (const byte of randomBytes(length)) {
      if (byte < limit && text.length < length) text += alphabet[byte % alphabet.length];
    }
  }
  return text;
}

export function randomLowerAlphanumeric(randomBytes: RandomBytes, length: number): string {
  return randomText(randomBytes, LOWER_ALPHANUMERIC, length);
}

export function randomHex(randomBytes: RandomBytes, length: number): string {
  return randomText(randomBytes, HEX, length);
}

/** A positive number of `length` digits (the first is never zero). */
export function randomDigits(randomBytes: RandomBytes, length: number): string {
  return randomText(randomBytes, '123456789', 1) + randomText(randomBytes, '0123456789', length - 1);
}

/** A version 4 UUID. */
export function randomUuid(randomBytes: RandomBytes): string {
  const bytes = randomBytes(16);
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
