// iFLYTEK's realtime transcription as its public documentation describes it: a
// signed address ("/v1/ws", `signa` = Base64 HMAC-SHA1 under the API key of the
// MD5 hex of appid + ts), a "started" message, binary PCM at no more than real
// time, JSON results with the sentence as JSON text in `data`, and a binary
// {"end":true} after which the service closes. A bad signature is answered with
// an "error" action (10105) and a close.
import { createHash, createHmac } from 'node:crypto';
import { paceCheck, type PaceCheck } from './pacing.js';
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type Handshake, type WsFake } from './wsFake.js';

export const XFYUN_PATH = '/v1/ws';
/** 40 ms of 16 kHz 16-bit audio. */
const CHUNK_BYTES = 1280;

export interface XfyunFakeOptions {
  readonly appId: string;
  readonly apiKey: string;
  /** Close after the end frame (default true). */
  readonly finishOnEnd?: boolean;
}

export function startXfyunFake(options: XfyunFakeOptions): Promise<WsFake> {
  const paces = new WeakMap<FakeConnection, PaceCheck>();
  return startWsFake({
    verify: ({ path }) => (path === XFYUN_PATH ? { accept: true } : { accept: false, status: 404 }),
    checkHandshake: checkQuery,
    onOpen: (connection) => {
      if (signatureValid(connection.handshake, options)) connection.sendJson(xfyunAction('started', '0', ''));
      else {
        connection.sendJson(xfyunAction('error', '10105', ''));
        connection.close(1000);
      }
    },
    onText: (connection, text) => connection.violations.push(`text frame ${text.slice(0, 80)}: the service takes binary frames only`),
    checkBinary: (connection, data) => {
      if (jsonObject(data.toString('utf8'))?.['end'] === true) {
        // The end of the audio; the service sends what is left and closes.
        if (options.finishOnEnd ?? true) connection.close(1000);
        return null;
      }
      if (data.length > CHUNK_BYTES) return `chunk of ${data.length} bytes is longer than 40 ms`;
      if (!paces.has(connection)) paces.set(connection, paceCheck());
      return pcmViolation(data) ?? paces.get(connection)!(data.length);
    },
  });
}

export function xfyunAction(action: string, code: string, data: string): Record<string, unknown> {
  return { action, code, data, desc: code === '0' ? 'success' : 'failed', sid: 'rta0000fake' };
}

export interface XfyunWord {
  readonly w: string;
  /** "n" for a word, "p" for punctuation. */
  readonly wp?: string;
  /** Start and end in 10 ms frames from the sentence start. */
  readonly wb: number;
  readonly we: number;
  readonly rl?: string;
}

/** A "result" message as iFLYTEK sends it: the sentence is JSON text inside `data`. */
export function xfyunResult(fields: { readonly final: boolean; readonly bg: number; readonly ed: number; readonly words: readonly XfyunWord[] }): Record<string, unknown> {
  const st = {
    bg: String(fields.bg),
    ed: String(fields.final ? fields.ed : 0),
    type: fields.final ? '0' : '1',
    rt: [{ ws: fields.words.map((word) => ({ cw: [{ w: word.w, wp: word.wp ?? 'n', ...(word.rl === undefined ? {} : { rl: word.rl }) }], wb: word.wb, we: word.we })) }],
  };
  return xfyunAction('result', '0', JSON.stringify({ cn: { st }, seg_id: 0, ls: false }));
}

function signatureValid({ query }: Handshake, options: XfyunFakeOptions): boolean {
  const ts = query.get('ts') ?? '';
  const expected = createHmac('sha1', options.apiKey).update(createHash('md5').update(options.appId + ts).digest('hex')).digest('base64');
  return query.get('appid') === options.appId && query.get('signa') === expected;
}

function checkQuery({ query }: Handshake): string[] {
  const violations: string[] = [];
  if (Math.abs(Number(query.get('ts')) - Date.now() / 1000) > 60) violations.push('ts is not the current time in seconds');
  if ((query.get('lang') ?? '') === '') violations.push('no lang');
  if (query.get('pd') !== 'edu') violations.push('pd is not edu');
  const role = query.get('roleType');
  if (role !== null && role !== '2') violations.push(`roleType ${role}`);
  return violations;
}
