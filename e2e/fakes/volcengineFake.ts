// Volcengine's streaming recognition ("/api/v3/sauc/bigmodel_async") as its public
// documentation describes it: credentials in "X-Api-*" request headers, binary
// frames only (a 4-byte header, optional sequence, payload size, payload), one
// full client request (JSON) first, then audio-only frames at no more than real
// time, the last one flagged; server responses carry a sequence number and are
// gzip-compressed, the final one flagged last.
import { gzipSync } from 'node:zlib';
import { paceCheck, type PaceCheck } from './pacing.js';
import { startWsFake, type FakeConnection, type Handshake, type WsFake } from './wsFake.js';

export const VOLCENGINE_PATH = '/api/v3/sauc/bigmodel_async';
/** 200 ms of 16 kHz 16-bit audio. */
const CHUNK_BYTES = 6400;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

export interface VolcengineFakeOptions {
  /** Accepted "X-Api-Key" values. */
  readonly apiKeys?: readonly string[];
  /** Accepted "X-Api-App-Key" / "X-Api-Access-Key" pairs. */
  readonly appKeys?: ReadonlyArray<readonly [string, string]>;
  /** Answer the last audio frame with a last response and a close (default true). */
  readonly finishOnEnd?: boolean;
}

export interface ClientFrame {
  readonly messageType: number;
  readonly flags: number;
  readonly serialisation: number;
  readonly compression: number;
  readonly payload: Buffer;
}

interface StreamState {
  request: Record<string, unknown> | null;
  sequence: number;
  ended: boolean;
  readonly pace: PaceCheck;
}

export function startVolcengineFake(options: VolcengineFakeOptions): Promise<WsFake> {
  const streams = new WeakMap<FakeConnection, StreamState>();
  return startWsFake({
    verify: ({ path, headers }) => {
      if (path !== VOLCENGINE_PATH) return { accept: false, status: 404 };
      return authorised(headers, options) ? { accept: true } : { accept: false, status: 401 };
    },
    checkHandshake: checkHeaders,
    onText: (connection, text) => connection.violations.push(`text frame ${text.slice(0, 80)}: the service takes binary frames only`),
    checkBinary: (connection, data) => {
      if (!streams.has(connection)) streams.set(connection, { request: null, sequence: 0, ended: false, pace: paceCheck() });
      return receive(connection, streams.get(connection)!, data, options);
    },
  });
}

/** The client frames a connection sent, decoded. */
export function clientFrames(connection: FakeConnection): ClientFrame[] {
  return connection.binaries.map(decodeClientFrame).filter((frame): frame is ClientFrame => frame !== null);
}

/** The full client request a connection sent first, or null. */
export function volcengineRequestOf(connection: FakeConnection): Record<string, unknown> | null {
  const first = clientFrames(connection)[0];
  return first?.messageType === 1 ? (JSON.parse(first.payload.toString('utf8')) as Record<string, unknown>) : null;
}

/** A full server response: sequence number, gzip-compressed JSON unless told otherwise. */
export function volcengineResponse(payload: unknown, fields: { readonly sequence?: number; readonly last?: boolean; readonly gzip?: boolean } = {}): Buffer {
  const json = Buffer.from(JSON.stringify(payload), 'utf8');
  const body = fields.gzip === false ? json : gzipSync(json);
  const header = Buffer.from([0x11, (9 << 4) | (fields.last === true ? 3 : 1), (1 << 4) | (fields.gzip === false ? 0 : 1), 0]);
  const numbers = Buffer.alloc(8);
  numbers.writeInt32BE(fields.last === true ? -(fields.sequence ?? 1) : (fields.sequence ?? 1), 0);
  numbers.writeUInt32BE(body.length, 4);
  return Buffer.concat([header, numbers, body]);
}

/** An error frame: the code, then the size and a message. */
export function volcengineErrorFrame(code: number, message: string): Buffer {
  const text = Buffer.from(message, 'utf8');
  const numbers = Buffer.alloc(8);
  numbers.writeUInt32BE(code, 0);
  numbers.writeUInt32BE(text.length, 4);
  return Buffer.concat([Buffer.from([0x11, 15 << 4, 1 << 4, 0]), numbers, text]);
}

export interface FakeUtterance {
  readonly text: string;
  readonly start: number;
  readonly end: number;
  readonly definite: boolean;
  readonly words?: ReadonlyArray<{ readonly text: string; readonly start: number; readonly end: number }>;
}

/** A response payload as Volcengine sends it: the whole text and every utterance so far. */
export function volcengineResult(utterances: readonly FakeUtterance[]): Record<string, unknown> {
  return {
    audio_info: { duration: Math.max(0, ...utterances.map((utterance) => utterance.end)) },
    result: {
      text: utterances.map((utterance) => utterance.text).join(''),
      utterances: utterances.map((utterance) => ({
        text: utterance.text,
        start_time: utterance.start,
        end_time: utterance.end,
        definite: utterance.definite,
        words: (utterance.words ?? []).map((word) => ({ text: word.text, start_time: word.start, end_time: word.end, blank_duration: 0 })),
      })),
    },
  };
}

function receive(connection: FakeConnection, state: StreamState, data: Buffer, options: VolcengineFakeOptions): string | null {
  const frame = decodeClientFrame(data);
  if (frame === null) return `frame of ${data.length} bytes is shorter than its header says`;
  if (frame.compression !== 0) return null; // gzip from the client is allowed; these checks read plain frames only
  if (state.request === null) {
    if (frame.messageType !== 1 || frame.serialisation !== 1) return 'the first frame is not a full client request (JSON)';
    state.request = JSON.parse(frame.payload.toString('utf8')) as Record<string, unknown>;
    state.sequence += 1;
    connection.sendRaw(volcengineResponse({ audio_info: { duration: 0 }, result: { text: '' } }, { sequence: state.sequence }));
    return checkRequest(state.request);
  }
  if (frame.messageType !== 2 || frame.serialisation !== 0) return `frame of type ${frame.messageType} where audio was expected`;
  if (state.ended) return 'audio after the last packet';
  if ((frame.flags & 2) !== 0) {
    state.ended = true;
    if (options.finishOnEnd ?? true) {
      state.sequence += 1;
      connection.sendRaw(volcengineResponse({ audio_info: { duration: 0 }, result: { text: '' } }, { sequence: state.sequence, last: true }));
      connection.close(1000);
    }
    return frame.payload.length === 0 ? null : 'the last packet carries audio';
  }
  if (frame.payload.length > CHUNK_BYTES) return `audio frame of ${frame.payload.length} bytes is longer than 200 ms`;
  if (frame.payload.length === 0 || frame.payload.length % 2 !== 0) return `audio frame of ${frame.payload.length} bytes is not 16-bit PCM`;
  return state.pace(frame.payload.length);
}

function decodeClientFrame(data: Buffer): ClientFrame | null {
  if (data.length < 8 || data[0] !== 0x11) return null;
  const flags = data[1]! & 0x0f;
  const offset = (flags & 1) !== 0 ? 8 : 4;
  if (data.length < offset + 4) return null;
  const size = data.readUInt32BE(offset);
  if (data.length < offset + 4 + size) return null;
  return { messageType: data[1]! >> 4, flags, serialisation: data[2]! >> 4, compression: data[2]! & 0x0f, payload: data.subarray(offset + 4, offset + 4 + size) };
}

function authorised(headers: Handshake['headers'], options: VolcengineFakeOptions): boolean {
  const apiKey = headers['x-api-key'];
  if (typeof apiKey === 'string') return (options.apiKeys ?? []).includes(apiKey);
  return (options.appKeys ?? []).some(([app, access]) => headers['x-api-app-key'] === app && headers['x-api-access-key'] === access);
}

function checkHeaders({ headers }: Handshake): string[] {
  const violations: string[] = [];
  if (typeof headers['x-api-resource-id'] !== 'string' || headers['x-api-resource-id'] === '') violations.push('no X-Api-Resource-Id');
  if (!UUID.test(String(headers['x-api-connect-id']))) violations.push('X-Api-Connect-Id is not a UUID');
  return violations;
}

function checkRequest(request: Record<string, unknown>): string | null {
  const audio = request['audio'] as Record<string, unknown> | undefined;
  if (audio?.['format'] !== 'pcm' || audio['bits'] !== 16 || audio['channel'] !== 1 || typeof audio['rate'] !== 'number') return 'the request does not describe 16-bit mono PCM';
  const inner = request['request'] as Record<string, unknown> | undefined;
  if (inner?.['model_name'] !== 'bigmodel') return 'model_name is not bigmodel';
  const corpus = inner['corpus'] as Record<string, unknown> | undefined;
  if (corpus !== undefined && typeof corpus['context'] !== 'string') return 'corpus context is not JSON text';
  return null;
}
