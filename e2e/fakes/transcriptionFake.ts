// An OpenAI-compatible "/audio/transcriptions" endpoint (Groq's, or any custom
// provider's) over real HTTP: a multipart form with the WAV file and fields,
// "Authorization: Bearer <key>", a JSON answer with `text`. Tests script answers
// (statuses, bad bodies, hangs, dropped connections) ahead of the normal ones.
import { createServer, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { answerCors } from './cors.js';

export interface TranscriptionFakeOptions {
  readonly keys: readonly string[];
  /** The base URL's path (default "/openai/v1", Groq's). */
  readonly basePath?: string;
  /** The text for the n-th upload (from 1) that is answered normally. */
  readonly transcribe?: (upload: Upload, n: number) => string;
}

export type ScriptedAnswer =
  /** `text` is sent as is instead of `body`; `delayMs` holds the answer back. */
  | { readonly status: number; readonly body?: unknown; readonly text?: string; readonly delayMs?: number }
  /** Never answers. */
  | { readonly hang: true }
  /** Cuts the connection without an answer. */
  | { readonly drop: true };

export interface WavInfo {
  readonly sampleRate: number;
  readonly channels: number;
  readonly bitsPerSample: number;
  readonly samples: number;
}

export interface Upload {
  readonly headers: IncomingHttpHeaders;
  readonly fields: Readonly<Record<string, string>>;
  readonly fileName: string | null;
  readonly wav: WavInfo | null;
}

export interface TranscriptionFake {
  /** "http://127.0.0.1:<port>" */
  readonly origin: string;
  /** The base URL a client is given: origin plus base path. */
  readonly baseUrl: string;
  readonly uploads: Upload[];
  /** Breaches of the endpoint's rules seen so far. */
  readonly violations: string[];
  script(...answers: ScriptedAnswer[]): void;
  /** Waits until `count` uploads arrived. */
  waitForUploads(count: number, timeoutMs?: number): Promise<void>;
  stop(): Promise<void>;
}

export async function startTranscriptionFake(options: TranscriptionFakeOptions): Promise<TranscriptionFake> {
  const basePath = options.basePath ?? '/openai/v1';
  const uploads: Upload[] = [];
  const violations: string[] = [];
  const scripted: ScriptedAnswer[] = [];
  const watchers: Array<() => void> = [];
  let answered = 0;

  const server = createServer((request, response) => {
    if (answerCors(request, response, ['authorization', 'content-type'])) return;
    void receive(request).then(async (bytes) => {
      if (request.method !== 'POST' || new URL(request.url ?? '/', 'http://fake').pathname !== `${basePath}/audio/transcriptions`) {
        response.writeHead(404).end();
        return;
      }
      const upload = await readUpload(request, bytes, violations);
      uploads.push(upload);
      for (const watcher of [...watchers]) watcher();
      const key = /^Bearer (.+)$/.exec(request.headers.authorization ?? '')?.[1];
      if (key === undefined || !options.keys.includes(key)) {
        reply(response, 401, { error: { message: 'Invalid API Key', type: 'invalid_request_error', code: 'invalid_api_key' } });
        return;
      }
      const next = scripted.shift();
      if (next === undefined) {
        answered += 1;
        reply(response, 200, { text: options.transcribe?.(upload, answered) ?? ` Segment ${answered}.`, x_groq: { id: `req_${answered}` } });
      } else if ('hang' in next) {
        // Left open: the client's timeout has to end it.
      } else if ('drop' in next) {
        request.socket.destroy();
      } else {
        setTimeout(() => {
          if (next.text !== undefined) response.writeHead(next.status, { 'content-type': 'application/json' }).end(next.text);
          else reply(response, next.status, next.body ?? {});
        }, next.delayMs ?? 0);
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    baseUrl: `${origin}${basePath}`,
    uploads,
    violations,
    script: (...answers) => void scripted.push(...answers),
    waitForUploads(count, timeoutMs = 5000) {
      if (uploads.length >= count) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`only ${uploads.length} of ${count} uploads arrived`)), timeoutMs);
        const watcher = () => {
          if (uploads.length < count) return;
          clearTimeout(timer);
          watchers.splice(watchers.indexOf(watcher), 1);
          resolve();
        };
        watchers.push(watcher);
      });
    },
    async stop() {
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

function receive(request: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

function reply(response: ServerResponse, status: number, body: unknown): void {
  response.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(body));
}

/** Reads the multipart form the way a server framework would, and checks it. */
async function readUpload(request: IncomingMessage, bytes: Buffer, violations: string[]): Promise<Upload> {
  const contentType = request.headers['content-type'] ?? '';
  if (!contentType.startsWith('multipart/form-data')) violations.push(`content type ${contentType} is not multipart/form-data`);
  let form: FormData;
  try {
    form = await new Request('http://fake/', { method: 'POST', headers: { 'content-type': contentType }, body: new Uint8Array(bytes) }).formData();
  } catch {
    violations.push('the body is not a readable multipart form');
    return { headers: request.headers, fields: {}, fileName: null, wav: null };
  }
  const fields: Record<string, string> = {};
  let fileName: string | null = null;
  let wav: WavInfo | null = null;
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') fields[name] = value;
    else if (name === 'file') {
      fileName = value.name;
      wav = readWav(Buffer.from(await value.arrayBuffer()), violations);
    } else violations.push(`unexpected file field ${name}`);
  }
  if (fileName === null) violations.push('no file');
  if ((fields['model'] ?? '') === '') violations.push('no model');
  if (fields['response_format'] !== undefined && !['json', 'text', 'verbose_json'].includes(fields['response_format'])) violations.push('unknown response_format');
  return { headers: request.headers, fields, fileName, wav };
}

function readWav(bytes: Buffer, violations: string[]): WavInfo | null {
  if (bytes.length < 44 || bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WAVE') {
    violations.push('the file is not a WAV file');
    return null;
  }
  const format = bytes.readUInt16LE(20);
  const channels = bytes.readUInt16LE(22);
  const sampleRate = bytes.readUInt32LE(24);
  const bitsPerSample = bytes.readUInt16LE(34);
  const dataBytes = bytes.readUInt32LE(40);
  if (bytes.toString('ascii', 12, 16) !== 'fmt ' || bytes.toString('ascii', 36, 40) !== 'data' || format !== 1) violations.push('the WAV file is not plain PCM');
  if (bytes.readUInt32LE(4) !== bytes.length - 8 || dataBytes !== bytes.length - 44) violations.push('the WAV sizes do not match the file');
  return { sampleRate, channels, bitsPerSample, samples: dataBytes / (bitsPerSample / 8) / channels };
}
