import { protocolError } from '../../asrError';
import { fieldReader, isObject } from '../../messageFields';
import type { JsonObject } from '../../socket/socketConnection';

// iFLYTEK's realtime messages: an action with a status code, and for results a
// JSON text holding one sentence: its times, whether it is final, and its words
// (the first candidate of each word slot) with times in 10 ms frames.

export interface XfyunPiece {
  readonly text: string;
  readonly punctuation: boolean;
  readonly startMs: number;
  readonly endMs: number;
  /** The speaker role that begins here; 0 or absent when it did not change. */
  readonly role: number;
}

export interface XfyunSentence {
  readonly final: boolean;
  readonly startMs: number;
  readonly endMs: number;
  readonly pieces: readonly XfyunPiece[];
}

export type XfyunMessage =
  | { readonly kind: 'error'; readonly code: number }
  | { readonly kind: 'sentence'; readonly sentence: XfyunSentence }
  | { readonly kind: 'other' };

const field = fieldReader('xfyun');
const FRAME_MS = 10;

export function readXfyunMessage(message: JsonObject): XfyunMessage {
  const action = field.text(message['action'], 'action');
  const code = numberOf(message['code'], 'code');
  if (action === 'error' || code !== 0) return { kind: 'error', code };
  if (action !== 'result') return { kind: 'other' };
  const data = parseData(field.text(message['data'], 'data'));
  // Translation results ride on the same channel; this connection does not ask for them.
  if (data['biz'] === 'trans') return { kind: 'other' };
  return { kind: 'sentence', sentence: readSentence(field.object(field.object(data['cn'], 'cn')['st'], 'st')) };
}

function parseData(text: string): JsonObject {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw protocolError('xfyun data');
  }
  return field.object(value, 'data');
}

function readSentence(st: JsonObject): XfyunSentence {
  const type = st['type'];
  if (type !== '0' && type !== '1') throw field.bad('type');
  const startMs = numberOf(st['bg'], 'bg');
  const endMs = numberOf(st['ed'], 'ed');
  const final = type === '0';
  if (startMs < 0 || endMs < 0 || (final && endMs < startMs)) throw field.bad('sentence times');
  const pieces: XfyunPiece[] = [];
  for (const rt of field.list(st['rt'] ?? [], 'rt')) {
    for (const ws of field.list(field.object(rt, 'rt')['ws'] ?? [], 'ws')) pieces.push(readPiece(field.object(ws, 'ws'), startMs));
  }
  return { final, startMs, endMs, pieces };
}

function readPiece(ws: JsonObject, sentenceStartMs: number): XfyunPiece {
  const wb = field.time(ws['wb'], 'wb');
  const we = field.time(ws['we'], 'we');
  if (we < wb) throw field.bad('we before wb');
  const first = field.list(ws['cw'], 'cw')[0];
  if (!isObject(first)) throw field.bad('cw');
  const role = first['rl'] === undefined ? 0 : numberOf(first['rl'], 'rl');
  if (role < 0) throw field.bad('rl');
  return {
    text: field.text(first['w'], 'w').trim(),
    punctuation: first['wp'] === 'p',
    startMs: sentenceStartMs + wb * FRAME_MS,
    endMs: sentenceStartMs + we * FRAME_MS,
    role,
  };
}

/** iFLYTEK writes numbers as decimal text ("820") or as numbers. */
function numberOf(value: unknown, name: string): number {
  if (typeof value === 'number' && Number.isSafeInteger(value)) return value;
  if (typeof value === 'string' && /^-?\d{1,15}$/.test(value)) return Number(value);
  throw field.bad(name);
}
