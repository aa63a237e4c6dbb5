import { createHash, createHmac } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { hmacBase64 } from './hmac';
import { md5Hex } from './md5';

describe('md5', () => {
  it.each([
    // RFC 1321's test suite.
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['a', '0cc175b9c0f1b6a831c399e269772661'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['abcdefghijklmnopqrstuvwxyz', 'c3fcd3d76192e4007dfb496cca67e13b'],
    ['12345678901234567890123456789012345678901234567890123456789012345678901234567890', '57edf4a22be3c955ac49da2e2107b67a'],
  ])('md5(%j)', (text, digest) => {
    expect(md5Hex(text)).toBe(digest);
  });

  it('agrees with Node at every padding boundary and on multi-byte text', () => {
    for (let length = 50; length <= 130; length += 1) {
      const text = 'x'.repeat(length);
      expect(md5Hex(text)).toBe(createHash('md5').update(text).digest('hex'));
    }
    const wide = '讯飞实时转写1700000000';
    expect(md5Hex(wide)).toBe(createHash('md5').update(wide, 'utf8').digest('hex'));
  });
});

describe('hmacBase64', () => {
  it.each(['SHA-1', 'SHA-256'] as const)('%s agrees with Node', async (hash) => {
    const expected = createHmac(hash === 'SHA-1' ? 'sha1' : 'sha256', '密钥-key')
      .update('host/path?a=1&b=二')
      .digest('base64');
    expect(await hmacBase64(hash, '密钥-key', 'host/path?a=1&b=二')).toBe(expected);
  });
});
