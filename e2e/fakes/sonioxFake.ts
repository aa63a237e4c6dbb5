// Soniox's realtime endpoint as its public documentation describes it: the key
// as a subprotocol, a JSON configuration first, binary audio, tokens back, an
// empty text frame to end (answered by "finished"), {"type":"finalize"} answered
// by a "<fin>" token.
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type WsFake } from './wsFake.js';

export const SONIOX_PATH = '/transcribe-websocket';
const CONFIG_FIELDS: Readonly<Record<string, string>> = {
  model: 'string',
  audio_format: 'string',
  sample_rate: 'number',
  num_channels: 'number',
  language_hints: 'object',
  enable_endpoint_detection: 'boolean',
};

export interface SonioxFakeOptions {
  /** Keys (or temporary keys) the fake accepts. */
  readonly keys: readonly string[];
  /** Answer the end of audio with "finished" and close (default true). */
  readonly finishOnEnd?: boolean;
  /** Answer a finalise request with "<fin>" (default true). */
  readonly answerFinalize?: boolean;
  /** Hears each audio frame after the checks, to answer it as a recogniser would. */
  readonly onAudio?: (connection: FakeConnection, data: Buffer) => void;
}

export function startSonioxFake(options: SonioxFakeOptions): Promise<WsFake> {
  return startWsFake({
    verify: ({ path, protocols }) => {
      if (path !== SONIOX_PATH) return { accept: false, status: 404 };
      const [scheme, key] = protocols;
      if (scheme !== 'soniox-api-key' || key === undefined || !options.keys.includes(key)) return { accept: false, status: 401 };
      return { accept: true, protocol: 'soniox-api-key' };
    },
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: (connection, data) => {
      const violation = connection.texts.length === 0 ? 'audio before the configuration' : pcmViolation(data);
      if (violation === null) options.onAudio?.(connection, data);
      return violation;
    },
  });
}

/** The configuration the client sent first, or null. */
export function sonioxConfigOf(connection: FakeConnection): Record<string, unknown> | null {
  const first = connection.texts[0];
  return first === undefined ? null : jsonObject(first);
}

function answer(connection: FakeConnection, text: string, options: SonioxFakeOptions): void {
  if (connection.texts.length === 1) {
    checkConfig(connection, text);
    return;
  }
  if (text === '') {
    if (options.finishOnEnd ?? true) {
      connection.sendJson({ tokens: [], finished: true });
      connection.close(1000);
    }
    return;
  }
  const message = jsonObject(text);
  if (message?.['type'] === 'finalize') {
    if (options.answerFinalize ?? true) connection.sendJson({ tokens: [{ text: '<fin>', is_final: true }] });
    return;
  }
  connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
}

function checkConfig(connection: FakeConnection, text: string): void {
  const config = jsonObject(text);
  if (config === null) {
    connection.violations.push('the first frame is not a JSON configuration');
    return;
  }
  for (const [field, type] of Object.entries(CONFIG_FIELDS)) {
    if (typeof config[field] !== type) connection.violations.push(`config ${field} is not a ${type}`);
  }
  if ('api_key' in config) connection.violations.push('the key travels in the configuration');
  if (config['audio_format'] !== 's16le' || config['num_channels'] !== 1) connection.violations.push('audio is not mono s16le');
}
