import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { protocolError } from '../../asrError';
import { parseApiKey } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import type { RecognitionEvent } from '../../events';
import { requestJson } from '../../http';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { asrEndpointOrigin } from '../../../state/settings';
import { readGladiaMessage, type GladiaUtterance } from './gladiaMessage';
import { GLADIA_KEYTERM_LIMITS, gladiaSetup } from './gladiaSetup';

// Gladia live (v2): the session is set up over HTTP with the key, and the answer
// names the socket to stream to (its address carries the session's own token).
// A gateway-issued temporary key is such an address already.

export const GLADIA_ORIGIN = 'https://api.gladia.io';
const INIT_PATH = '/v2/live';
const CLOSE_WAIT_MS = 3000;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: true,
  keyterms: true,
  keytermLimits: GLADIA_KEYTERM_LIMITS,
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: false,
  languages: ['en'],
});

export function createGladiaAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'gladia',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectGladia(env, auth, options, signal),
  };
}

async function connectGladia(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const secret = parseApiKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!secret.ok) throw secret.error;
  const url = auth.kind === 'token' ? secret.value : await sessionUrl(env, secret.value, options, signal);
  if (!isSecureSocketUrl(url)) throw protocolError('gladia session address');
  const socket = await openProviderSocket(env, { kind: 'page', url }, signal);
  return GladiaConnection.open(socket, env.clock);
}

async function sessionUrl(env: AsrEnvironment, key: string, options: ConnectOptions, signal?: AbortSignal): Promise<string> {
  const origin = serviceOrigin(env.endpoints(), 'gladia', GLADIA_ORIGIN);
  const answer = await requestJson(env.fetch, {
    url: `${origin.http}${INIT_PATH}`,
    headers: { 'x-gladia-key': key, 'Content-Type': 'application/json' },
    body: JSON.stringify(gladiaSetup(options)),
    ...(signal === undefined ? {} : { signal }),
  });
  if (!answer.ok) throw answer.error;
  const url = (answer.value as { url?: unknown } | null)?.url;
  if (typeof url !== 'string') throw protocolError('gladia session answer');
  return url;
}

/**
 * The audio and the session token travel to this address: it must be a
 * WebSocket address that is encrypted, or plain only towards this machine.
 */
function isSecureSocketUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return (url.protocol === 'wss:' || url.protocol === 'ws:') && url.username === '' && url.password === '' && asrEndpointOrigin(`${url.protocol}//${url.host}`) !== null;
}

class GladiaConnection extends SocketConnection {
  static open(socket: ProviderSocket, clock: AsrClock): GladiaConnection {
    const connection = new GladiaConnection(socket, clock);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock) {
    super(socket, clock, CLOSE_WAIT_MS);
  }

  /** Gladia has no way to ask for what it heard so far; its utterances end by its own endpointing. */
  finalize(): void {}

  protected endMessage(): string {
    return '{"type":"stop_recording"}';
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readGladiaMessage(raw);
    switch (message.type) {
      case 'transcript':
        if (message.isFinal) this.final(message.utterance);
        else this.emit({ type: 'partial', text: message.utterance.text.trim(), ...span(message.utterance) });
        break;
      case 'translation':
        this.emit({ type: 'translation', text: message.text.trim(), refStartMs: message.sourceStartMs, final: true });
        break;
      case 'finished':
        this.markDone();
        break;
      case 'other':
        break;
    }
  }

  private final(utterance: GladiaUtterance): void {
    const text = utterance.text.trim();
    if (text === '') return;
    this.emit({ type: 'final', text, ...span(utterance), words: utterance.words });
    this.emit({ type: 'endpoint', tMs: utterance.endMs });
  }
}

function span(utterance: GladiaUtterance): Pick<Extract<RecognitionEvent, { type: 'partial' }>, 'startMs' | 'endMs' | 'language'> {
  return { startMs: utterance.startMs, endMs: utterance.endMs, ...(utterance.language === undefined ? {} : { language: utterance.language }) };
}
