import type { RecognizedWord } from '../../events';
import { ASR_ERROR_CODES, protocolError, type AsrErrorCode } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// The messages of the host's recogniser, read field by field; anything else
// fails the connection as "protocol".

export interface TermCounts {
  readonly offered: number;
  readonly sent: number;
  readonly skipped: number;
}

export type LocalMessage =
  | { readonly type: 'ready'; readonly keyterms: TermCounts }
  | { readonly type: 'partial'; readonly text: string; readonly startMs: number; readonly endMs: number }
  | { readonly type: 'final'; readonly text: string; readonly startMs: number; readonly endMs: number; readonly words: readonly RecognizedWord[] }
  | { readonly type: 'endpoint'; readonly tMs: number }
  | { readonly type: 'finalized' }
  | { readonly type: 'error'; readonly code: AsrErrorCode; readonly retryable: boolean; readonly message: string };

export function readLocalMessage(raw: JsonObject): LocalMessage {
  switch (raw['type']) {
    case 'ready':
      return { type: 'ready', keyterms: termCounts(raw['keyterms']) };
    case 'partial':
      return { type: 'partial', text: text(raw['text']), ...span(raw) };
    case 'final':
      return { type: 'final', text: text(raw['text']), ...span(raw), words: words(raw['words']) };
    case 'endpoint':
      return { type: 'endpoint', tMs: time(raw['tMs']) };
    case 'finalized':
      return { type: 'finalized' };
    case 'error':
      return { type: 'error', code: errorCode(raw['code']), retryable: raw['retryable'] === true, message: text(raw['message']) };
    default:
      throw protocolError('local message type');
  }
}

function text(value: unknown): string {
  if (typeof value !== 'string') throw protocolError('local text');
  return value;
}

function time(value: unknown): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 0) throw protocolError('local time');
  return value;
}

function span(raw: JsonObject): { readonly startMs: number; readonly endMs: number } {
  const startMs = time(raw['startMs']);
  const endMs = time(raw['endMs']);
  if (endMs < startMs) throw protocolError('local span');
  return { startMs, endMs };
}

function words(value: unknown): RecognizedWord[] {
  if (!Array.isArray(value)) throw protocolError('local words');
  return value.map((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) throw protocolError('local word');
    const word = entry as JsonObject;
    const confidence = word['confidence'];
    if (typeof confidence !== 'number' || confidence < 0 || confidence > 1) throw protocolError('local confidence');
    return { text: text(word['text']), ...span(word), confidence };
  });
}

function termCounts(value: unknown): TermCounts {
  if (typeof value !== 'object' || value === null) throw protocolError('local keyterms');
  const counts = value as JsonObject;
  return { offered: time(counts['offered']), sent: time(counts['sent']), skipped: time(counts['skipped']) };
}

function errorCode(value: unknown): AsrErrorCode {
  return (ASR_ERROR_CODES as readonly unknown[]).includes(value) ? (value as AsrErrorCode) : 'unknown';
}
