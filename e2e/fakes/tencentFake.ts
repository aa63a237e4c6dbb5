// Tencent Cloud's realtime recognition as its public documentation describes it:
// a signed address ("/asr/v2/<appid>", HMAC-SHA1 of host, path and the sorted
// query), a {"code":0} greeting, binary PCM at no more than real time, JSON
// results, {"type":"end"} answered by {"final":1} and a close. A bad signature
// is answered with code 4002 and a close, as the service does.
import { createHmac } from 'node:crypto';
import { paceCheck, type PaceCheck } from './pacing.js';
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type Handshake, type WsFake } from './wsFake.js';

export interface TencentFakeOptions {
  readonly appId: string;
  readonly secretId: string;
  readonly secretKey: string;
  /** Answer {"type":"end"} with final 1 and a close (default true). */
  readonly finishOnEnd?: boolean;
}

const REQUIRED = ['secretid', 'timestamp', 'expired', 'nonce', 'engine_model_type', 'voice_id', 'voice_format', 'signature'];
/** 200 ms of 16 kHz 16-bit audio. */
const CHUNK_BYTES = 6400;

export function startTencentFake(options: TencentFakeOptions): Promise<WsFake> {
  const paces = new WeakMap<FakeConnection, PaceCheck>();
  return startWsFake({
    verify: ({ path }) => (path === `/asr/v2/${options.appId}` ? { accept: true } : { accept: false, status: 404 }),
    checkHandshake: (handshake) => checkQuery(handshake, options),
    onOpen: (connection) => {
      if (signatureValid(connection.handshake, options)) connection.sendJson({ code: 0, message: 'success', voice_id: connection.handshake.query.get('voice_id') });
      else {
        connection.sendJson({ code: 4002, message: 'signature check failed', voice_id: connection.handshake.query.get('voice_id') });
        connection.close(1000);
      }
    },
    onText: (connection, text) => {
      if (jsonObject(text)?.['type'] !== 'end') {
        connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
        return;
      }
      if (options.finishOnEnd ?? true) {
        connection.sendJson({ code: 0, message: 'success', voice_id: connection.handshake.query.get('voice_id'), final: 1 });
        connection.close(1000);
      }
    },
    checkBinary: (connection, data) => {
      if (data.length > CHUNK_BYTES) return `chunk of ${data.length} bytes is longer than 200 ms`;
      if (!paces.has(connection)) paces.set(connection, paceCheck());
      return pcmViolation(data) ?? paces.get(connection)!(data.length);
    },
  });
}

/** A result message as Tencent sends it; times in milliseconds. */
export function tencentResult(fields: {
  readonly sliceType: 0 | 1 | 2;
  readonly index: number;
  readonly start: number;
  readonly end: number;
  readonly text: string;
  readonly words?: ReadonlyArray<{ readonly word: string; readonly start: number; readonly end: number }>;
}): Record<string, unknown> {
  const words = fields.words ?? [];
  return {
    code: 0,
    message: 'success',
    voice_id: 'fakevoice',
    message_id: `fakevoice_${fields.index}_${fields.sliceType}`,
    result: {
      slice_type: fields.sliceType,
      index: fields.index,
      start_time: fields.start,
      end_time: fields.end,
      voice_text_str: fields.text,
      word_size: words.length,
      word_list: words.map((word) => ({ word: word.word, start_time: word.start, end_time: word.end, stable_flag: fields.sliceType === 2 ? 1 : 0 })),
    },
  };
}

/** The signature Tencent expects for a handshake, from its documented rule. */
export function tencentSignature(host: string, path: string, query: URLSearchParams, secretKey: string): string {
  const sorted = [...query.entries()]
    .filter(([name]) => name !== 'signature')
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([name, value]) => `${name}=${value}`)
    .join('&');
  return createHmac('sha1', secretKey).update(`${host}${path}?${sorted}`).digest('base64');
}

function signatureValid({ headers, path, query }: Handshake, options: TencentFakeOptions): boolean {
  return query.get('secretid') === options.secretId && query.get('signature') === tencentSignature(headers.host ?? '', path, query, options.secretKey);
}

function checkQuery({ query }: Handshake, options: TencentFakeOptions): string[] {
  const violations = REQUIRED.filter((name) => query.get(name) === null).map((name) => `query ${name} is missing`);
  const now = Math.floor(Date.now() / 1000);
  const timestamp = Number(query.get('timestamp'));
  if (Math.abs(timestamp - now) > 60) violations.push('timestamp is not the current time');
  if (Number(query.get('expired')) <= timestamp) violations.push('expired is not after timestamp');
  if (!/^[1-9]\d{0,9}$/.test(query.get('nonce') ?? '')) violations.push('nonce is not a positive number of up to 10 digits');
  if (!/^[a-z0-9]{16}$/.test(query.get('voice_id') ?? '')) violations.push('voice_id is not 16 characters');
  if (query.get('voice_format') !== '1') violations.push('voice_format is not pcm (1)');
  if (query.get('secretid') !== options.secretId) violations.push('secretid is not the account key id');
  for (const term of (query.get('hotword_list') ?? '').split(',').filter((entry) => entry !== '')) {
    if (!/^[^|,\s]{1,30}\|(?:[1-9]|10|11|100)$/.test(term)) violations.push(`hotword ${term} is malformed`);
  }
  return violations;
}
