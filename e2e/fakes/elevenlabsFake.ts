// ElevenLabs realtime speech-to-text as its public documentation describes it: a
// single-use token bought with the "xi-api-key" header, then a socket whose
// settings and token travel in the query, JSON audio chunks with base64 PCM, and
// partial and committed transcripts back. A chunk with `commit` true is answered
// with the committed transcript of what was heard since the last commit.
import { jsonObject, startWsFake, type FakeConnection, type Handshake, type HttpAnswer, type HttpRequestRecord, type WsFake } from './wsFake.js';

export const ELEVENLABS_PATH = '/v1/speech-to-text/realtime';
export const ELEVENLABS_TOKEN_PATH = '/v1/single-use-token/realtime_scribe';

export interface ElevenLabsFakeOptions {
  /** API keys the token endpoint accepts. */
  readonly keys?: readonly string[];
  /** Tokens issued elsewhere (by the vendor gateway) that the socket accepts too. */
  readonly tokens?: readonly string[];
  /** The committed text that answers a commit (default empty: nothing was heard). */
  readonly committedText?: string;
}

export interface ElevenLabsFake extends WsFake {
  /** Single-use tokens issued so far. */
  readonly issued: string[];
  /** Token requests, as the fake saw them. */
  readonly tokenRequests: Array<{ readonly method: string; readonly key: string | undefined }>;
}

export interface AudioChunk {
  readonly bytes: Buffer;
  readonly commit: boolean;
  readonly sampleRate: unknown;
}

/** The audio chunks a client sent, decoded; null for frames that are not chunks. */
export function elevenLabsChunks(connection: FakeConnection): Array<AudioChunk | null> {
  return connection.texts.map((text) => {
    const message = jsonObject(text);
    if (message?.['message_type'] !== 'input_audio_chunk' || typeof message['audio_base_64'] !== 'string') return null;
    return { bytes: Buffer.from(message['audio_base_64'], 'base64'), commit: message['commit'] === true, sampleRate: message['sample_rate'] };
  });
}

/** A committed transcript with word times, as ElevenLabs sends it (times in seconds). */
export function elevenLabsCommitted(text: string, words: ReadonlyArray<readonly [string, number, number]>, language = 'en'): Record<string, unknown> {
  const entries: Array<Record<string, unknown>> = [];
  words.forEach(([word, start, end], index) => {
    if (index > 0) entries.push({ text: ' ', start: words[index - 1]![2], end: start, type: 'spacing' });
    entries.push({ text: word, start, end, type: 'word', logprob: -0.05 });
  });
  return { message_type: 'committed_transcript_with_timestamps', text, language_code: language, words: entries };
}

export async function startElevenLabsFake(options: ElevenLabsFakeOptions = {}): Promise<ElevenLabsFake> {
  const issued: string[] = [];
  const used = new Set<string>();
  const tokenRequests: ElevenLabsFake['tokenRequests'] = [];
  const fake = await startWsFake({
    verify: ({ path, query }) => {
      if (path !== ELEVENLABS_PATH) return { accept: false, status: 404 };
      const token = query.get('token') ?? '';
      const single = issued.includes(token) && !used.has(token);
      if (!single && !(options.tokens ?? []).includes(token)) return { accept: false, status: 401 };
      used.add(token);
      return { accept: true };
    },
    checkHandshake: checkQuery,
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: () => 'binary frame: audio goes as base64 inside JSON',
    http: (request) => issueToken(request, options, issued, tokenRequests),
  });
  return Object.assign(fake, { issued, tokenRequests });
}

function issueToken(request: HttpRequestRecord, options: ElevenLabsFakeOptions, issued: string[], log: ElevenLabsFake['tokenRequests']): HttpAnswer {
  const key = request.headers['xi-api-key'];
  const keyText = typeof key === 'string' ? key : undefined;
  log.push({ method: request.method, key: keyText });
  if (request.path !== ELEVENLABS_TOKEN_PATH || request.method !== 'POST') return { status: 404, text: '' };
  if (keyText === undefined || !(options.keys ?? []).includes(keyText)) {
    return { status: 401, json: { detail: { status: 'invalid_api_key' } } };
  }
  const token = `sutkn_${issued.length + 1}_${Math.random().toString(36).slice(2)}`;
  issued.push(token);
  return { status: 200, json: { token } };
}

function checkQuery({ query }: Handshake): string[] {
  const violations: string[] = [];
  const expected: Record<string, string> = { commit_strategy: 'vad', include_timestamps: 'true' };
  for (const [name, value] of Object.entries(expected)) {
    if (query.get(name) !== value) violations.push(`query ${name} is ${query.get(name)}, not ${value}`);
  }
  if (!/^pcm_\d+$/.test(query.get('audio_format') ?? '')) violations.push('query audio_format is not pcm_<rate>');
  if ((query.get('model_id') ?? '') === '') violations.push('no model_id in the query');
  if (query.has('xi-api-key')) violations.push('the API key travels in the query');
  const terms = query.getAll('keyterms');
  if (terms.length > 50 || terms.some((term) => term.length > 20)) violations.push('key terms beyond 50 terms of 20 characters');
  return violations;
}

function answer(connection: FakeConnection, text: string, options: ElevenLabsFakeOptions): void {
  const message = jsonObject(text);
  if (message?.['message_type'] !== 'input_audio_chunk') {
    connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
    return;
  }
  const audio = message['audio_base_64'];
  const rate = Number(connection.handshake.query.get('audio_format')?.slice('pcm_'.length));
  if (typeof audio !== 'string' || typeof message['commit'] !== 'boolean') connection.violations.push('chunk without audio_base_64 or commit');
  else if (Buffer.from(audio, 'base64').length % 2 !== 0) connection.violations.push('chunk audio is not 16-bit PCM');
  else if (audio === '' && message['commit'] !== true) connection.violations.push('an empty chunk that commits nothing');
  if (message['sample_rate'] !== rate) connection.violations.push(`chunk sample_rate ${String(message['sample_rate'])} differs from the query`);
  if (message['commit'] === true) {
    const committed = options.committedText ?? '';
    connection.sendJson({ message_type: 'committed_transcript', text: committed });
    connection.sendJson(elevenLabsCommitted(committed, committed === '' ? [] : [[committed, 0, 0.5]]));
  }
}
