// Deepgram's live endpoint as its public documentation describes it: settings in
// the query, the key ("token") or a temporary token ("bearer") as subprotocols,
// binary linear16 audio, JSON results back; {"type":"Finalize"} flushes with
// from_finalize, {"type":"CloseStream"} ends with Metadata and a close.
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type Handshake, type WsFake } from './wsFake.js';

export const DEEPGRAM_PATH = '/v1/listen';

export interface DeepgramFakeOptions {
  readonly keys?: readonly string[];
  readonly tokens?: readonly string[];
  /** Answer CloseStream with Metadata and a close (default true). */
  readonly finishOnEnd?: boolean;
}

export function startDeepgramFake(options: DeepgramFakeOptions): Promise<WsFake> {
  return startWsFake({
    verify: ({ path, protocols }) => {
      if (path !== DEEPGRAM_PATH) return { accept: false, status: 404 };
      const [scheme, secret] = protocols;
      if (secret === undefined) return { accept: false, status: 401 };
      if (scheme === 'token' && (options.keys ?? []).includes(secret)) return { accept: true, protocol: 'token' };
      if (scheme === 'bearer' && (options.tokens ?? []).includes(secret)) return { accept: true, protocol: 'bearer' };
      return { accept: false, status: 401 };
    },
    checkHandshake: checkQuery,
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: (_connection, data) => pcmViolation(data),
  });
}

export interface ResultWord {
  readonly word: string;
  readonly start: number;
  readonly end: number;
  readonly speaker?: number;
  readonly language?: string;
}

/** A "Results" message as Deepgram sends it; times in seconds. */
export function deepgramResults(fields: {
  readonly start: number;
  readonly duration: number;
  readonly transcript: string;
  readonly words?: readonly ResultWord[];
  readonly isFinal?: boolean;
  readonly speechFinal?: boolean;
  readonly fromFinalize?: boolean;
}): Record<string, unknown> {
  return {
    type: 'Results',
    channel_index: [0, 1],
    duration: fields.duration,
    start: fields.start,
    is_final: fields.isFinal ?? false,
    speech_final: fields.speechFinal ?? false,
    from_finalize: fields.fromFinalize ?? false,
    channel: {
      alternatives: [
        {
          transcript: fields.transcript,
          confidence: 0.98,
          words: (fields.words ?? []).map((word) => ({
            word: word.word.toLowerCase().replace(/[.,?!]/g, ''),
            start: word.start,
            end: word.end,
            confidence: 0.97,
            punctuated_word: word.word,
            ...(word.speaker === undefined ? {} : { speaker: word.speaker, speaker_confidence: 0.8 }),
            ...(word.language === undefined ? {} : { language: word.language }),
          })),
        },
      ],
    },
    metadata: { request_id: 'fake', model_info: { name: 'fake' } },
  };
}

function checkQuery({ query }: Handshake): string[] {
  const violations: string[] = [];
  const expected: Record<string, string> = { encoding: 'linear16', channels: '1', interim_results: 'true' };
  for (const [name, value] of Object.entries(expected)) {
    if (query.get(name) !== value) violations.push(`query ${name} is ${query.get(name)}, not ${value}`);
  }
  if (!/^\d+$/.test(query.get('sample_rate') ?? '')) violations.push('query sample_rate is not a number');
  if ((query.get('model') ?? '') === '') violations.push('no model in the query');
  return violations;
}

function answer(connection: FakeConnection, text: string, options: DeepgramFakeOptions): void {
  const message = jsonObject(text);
  switch (message?.['type']) {
    case 'Finalize':
      connection.sendJson(deepgramResults({ start: 0, duration: 0, transcript: '', isFinal: true, fromFinalize: true }));
      return;
    case 'CloseStream':
      if (options.finishOnEnd ?? true) {
        connection.sendJson({ type: 'Metadata', request_id: 'fake', duration: 0, channels: 1 });
        connection.close(1000);
      }
      return;
    case 'KeepAlive':
      return;
    default:
      connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
  }
}
