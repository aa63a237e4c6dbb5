import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// The server events of an OpenAI realtime transcription session that this system
// reads, checked field by field. Everything else the session says is ignored.

export type OpenAiMessage =
  | { readonly type: 'committed'; readonly itemId: string }
  | { readonly type: 'delta'; readonly itemId: string; readonly delta: string }
  | { readonly type: 'completed'; readonly itemId: string; readonly transcript: string }
  | { readonly type: 'failed'; readonly itemId: string }
  | { readonly type: 'error'; readonly code?: string; readonly errorType?: string }
  | { readonly type: 'other' };

const MAX_ITEM_ID_CHARS = 200;

export function readOpenAiMessage(message: JsonObject): OpenAiMessage {
  const { type } = message;
  if (typeof type !== 'string') throw bad('type');
  switch (type) {
    case 'input_audio_buffer.committed':
      return { type: 'committed', itemId: itemId(message) };
    case 'conversation.item.input_audio_transcription.delta':
      return { type: 'delta', itemId: itemId(message), delta: text(message, 'delta') };
    case 'conversation.item.input_audio_transcription.completed':
      return { type: 'completed', itemId: itemId(message), transcript: text(message, 'transcript') };
    case 'conversation.item.input_audio_transcription.failed':
      return { type: 'failed', itemId: itemId(message) };
    case 'error':
      return readError(message['error']);
    default:
      return { type: 'other' };
  }
}

function readError(error: unknown): OpenAiMessage {
  if (typeof error !== 'object' || error === null || Array.isArray(error)) throw bad('error');
  const { code, type } = error as JsonObject;
  if (code !== undefined && code !== null && typeof code !== 'string') throw bad('error code');
  if (type !== undefined && type !== null && typeof type !== 'string') throw bad('error type');
  return { type: 'error', ...(typeof code === 'string' ? { code } : {}), ...(typeof type === 'string' ? { errorType: type } : {}) };
}

function itemId(message: JsonObject): string {
  const value = message['item_id'];
  if (typeof value !== 'string' || value === '' || value.length > MAX_ITEM_ID_CHARS) throw bad('item_id');
  return value;
}

function text(message: JsonObject, field: string): string {
  const value = message[field];
  if (typeof value !== 'string') throw bad(field);
  return value;
}

const bad = (field: string) => protocolError(`openai ${field}`);
