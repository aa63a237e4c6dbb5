import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// Soniox's realtime messages, checked field by field before anything is read.

export type TranslationStatus = 'none' | 'original' | 'translation';

// Every field is present (undefined when the message left it out), so tokens
// share one shape: a lecture streams tens of thousands of them.
export interface SonioxToken {
  readonly text: string;
  readonly isFinal: boolean;
  readonly startMs: number | undefined;
  readonly endMs: number | undefined;
  readonly confidence: number | undefined;
  readonly language: string | undefined;
  readonly speaker: string | undefined;
  readonly translationStatus: TranslationStatus;
}

export interface SonioxMessage {
  readonly tokens: readonly SonioxToken[];
  readonly finalAudioProcMs?: number;
  readonly finished: boolean;
  /** An HTTP-like status when the service reports a failure. */
  readonly errorCode?: number;
}

/** Reads a message; throws a "protocol" error at the first field of the wrong type. */
export function readSonioxMessage(message: JsonObject): SonioxMessage {
  const { tokens, final_audio_proc_ms: finalAudio, finished, error_code: errorCode } = message;
  if (errorCode !== undefined && !isTime(errorCode)) throw bad('error_code');
  if (finished !== undefined && typeof finished !== 'boolean') throw bad('finished');
  if (finalAudio !== undefined && !isTime(finalAudio)) throw bad('final_audio_proc_ms');
  if (message['total_audio_proc_ms'] !== undefined && !isTime(message['total_audio_proc_ms'])) throw bad('total_audio_proc_ms');
  if (tokens !== undefined && !Array.isArray(tokens)) throw bad('tokens');
  return {
    tokens: tokens === undefined ? [] : (tokens as unknown[]).map(readToken),
    ...(finalAudio === undefined ? {} : { finalAudioProcMs: finalAudio }),
    finished: finished === true,
    ...(errorCode === undefined ? {} : { errorCode: errorCode }),
  };
}

function readToken(raw: unknown): SonioxToken {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) throw bad('token');
  const token = raw as JsonObject;
  const { text, is_final: isFinal, start_ms: startMs, end_ms: endMs, confidence, language, speaker } = token;
  const status = token['translation_status'] ?? 'none';
  if (typeof text !== 'string') throw bad('text');
  if (isFinal !== undefined && typeof isFinal !== 'boolean') throw bad('is_final');
  if (startMs !== undefined && !isTime(startMs)) throw bad('start_ms');
  if (endMs !== undefined && !isTime(endMs)) throw bad('end_ms');
  if (startMs !== undefined && endMs !== undefined && (endMs) < (startMs)) throw bad('end_ms before start_ms');
  if (confidence !== undefined && !(typeof confidence === 'number' && confidence >= 0 && confidence <= 1)) throw bad('confidence');
  if (language !== undefined && typeof language !== 'string') throw bad('language');
  if (speaker !== undefined && typeof speaker !== 'string' && !(typeof speaker === 'number' && Number.isFinite(speaker))) throw bad('speaker');
  if (status !== 'none' && status !== 'original' && status !== 'translation') throw bad('translation_status');
  return {
    text,
    isFinal: isFinal === true,
    startMs: startMs,
    endMs: endMs,
    confidence: confidence,
    language: language,
    speaker: speaker === undefined ? undefined : String(speaker),
    translationStatus: status,
  };
}

function isTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0;
}

const bad = (field: string) => protocolError(`soniox ${field}`);
