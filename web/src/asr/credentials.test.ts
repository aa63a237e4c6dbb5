import { describe, expect, it } from 'vitest';
import {
  parseApiKey,
  parseDashscopeCredential,
  parseProtocolKey,
  parseTencentCredential,
  parseVolcengineCredential,
  parseXfyunCredential,
  type Parsed,
} from './credentials';

const SECRET = 'TOPSECRET-0123456789';

/** The value, or the error's code and message (which must never quote the credential). */
function outcome<T>(parsed: Parsed<T>): unknown {
  if (parsed.ok) return parsed.value;
  expect(parsed.error.message).not.toContain(SECRET);
  return { code: parsed.error.code, message: parsed.error.message };
}

const json = (value: unknown) => JSON.stringify(value);

describe('credential forms', () => {
  it.each<{ name: string; parse: (text: string) => Parsed<unknown>; text: string; expected: unknown }>([
    { name: 'a key is trimmed', parse: parseApiKey, text: `  ${SECRET}\n`, expected: SECRET },
    { name: 'an empty key', parse: parseApiKey, text: '   ', expected: { code: 'auth', message: 'auth: credential missing' } },
    { name: 'a subprotocol key is trimmed', parse: parseProtocolKey, text: ` ${SECRET}.x_y~z \n`, expected: `${SECRET}.x_y~z` },
    { name: 'a subprotocol key with a colon', parse: parseProtocolKey, text: `temp:${SECRET}`, expected: { code: 'auth', message: 'auth: credential not usable as a subprotocol' } },
    { name: 'a subprotocol key with a blank inside', parse: parseProtocolKey, text: `${SECRET} 2`, expected: { code: 'auth', message: 'auth: credential not usable as a subprotocol' } },
    { name: 'an empty subprotocol key', parse: parseProtocolKey, text: '', expected: { code: 'auth', message: 'auth: credential missing' } },
    {
      name: 'tencent with all three fields',
      parse: parseTencentCredential,
      text: json({ appId: ' 1250000 ', secretId: 'AKID', secretKey: SECRET }),
      expected: { appId: '1250000', secretId: 'AKID', secretKey: SECRET },
    },
    { name: 'tencent with letters in appId', parse: parseTencentCredential, text: json({ appId: '12a', secretId: 'AKID', secretKey: SECRET }), expected: { code: 'auth', message: 'auth: credential appId' } },
    { name: 'tencent without a secret key', parse: parseTencentCredential, text: json({ appId: '12', secretId: 'AKID', secretKey: ' ' }), expected: { code: 'auth', message: 'auth: credential incomplete' } },
    { name: 'tencent as a plain key', parse: parseTencentCredential, text: SECRET, expected: { code: 'auth', message: 'auth: credential unreadable' } },
    { name: 'xfyun without the file key', parse: parseXfyunCredential, text: json({ appId: 'app', apiKey: SECRET }), expected: { appId: 'app', apiKey: SECRET } },
    { name: 'xfyun with the file key', parse: parseXfyunCredential, text: json({ appId: 'app', apiKey: SECRET, fileSecretKey: 'f' }), expected: { appId: 'app', apiKey: SECRET, fileSecretKey: 'f' } },
    { name: 'xfyun without appId', parse: parseXfyunCredential, text: json({ apiKey: SECRET }), expected: { code: 'auth', message: 'auth: credential incomplete' } },
    { name: 'dashscope as a plain key', parse: parseDashscopeCredential, text: SECRET, expected: { apiKey: SECRET } },
    { name: 'dashscope with a workspace', parse: parseDashscopeCredential, text: json({ apiKey: SECRET, workspace: 'ws-abcd' }), expected: { apiKey: SECRET, workspace: 'ws-abcd' } },
    { name: 'dashscope as broken JSON is not taken as a key', parse: parseDashscopeCredential, text: `{"apiKey":"${SECRET}"`, expected: { code: 'auth', message: 'auth: credential unreadable' } },
    { name: 'dashscope JSON without a key', parse: parseDashscopeCredential, text: json({ workspace: 'ws-abcd' }), expected: { code: 'auth', message: 'auth: credential incomplete' } },
    { name: 'volcengine as a plain key', parse: parseVolcengineCredential, text: SECRET, expected: { apiKey: SECRET } },
    { name: 'volcengine plain key too short', parse: parseVolcengineCredential, text: 'abc', expected: { code: 'auth', message: 'auth: credential unreadable' } },
    { name: 'volcengine plain key with a blank', parse: parseVolcengineCredential, text: `${SECRET} x`, expected: { code: 'auth', message: 'auth: credential unreadable' } },
    { name: 'volcengine with app id and token', parse: parseVolcengineCredential, text: json({ appId: '123', accessToken: SECRET }), expected: { appId: '123', accessToken: SECRET } },
    { name: 'volcengine JSON key wins', parse: parseVolcengineCredential, text: json({ apiKey: SECRET, appId: '123' }), expected: { apiKey: SECRET } },
    { name: 'volcengine app id without token', parse: parseVolcengineCredential, text: json({ appId: '123' }), expected: { code: 'auth', message: 'auth: credential incomplete' } },
    { name: 'a JSON list is no credential', parse: parseXfyunCredential, text: '[1]', expected: { code: 'auth', message: 'auth: credential unreadable' } },
  ])('$name', ({ parse, text, expected }) => {
    expect(outcome(parse(text))).toEqual(expected);
  });
});
