import { describe, expect, test } from 'vitest';
import type { AsrEnvironment, WebSocketLike } from '../environment';
import { openProviderSocket } from './providerSocket';

type Listener = (event: { readonly data: unknown; readonly code: number; readonly reason: string }) => void;

/** A page socket whose state the test moves by hand. */
function scriptedSocket() {
  const listeners = new Map<string, Listener[]>();
  const sent: unknown[] = [];
  const socket = {
    binaryType: 'blob',
    readyState: 0,
    send: (data: unknown) => sent.push(data),
    close: () => undefined,
    addEventListener: (type: string, listener: Listener) => listeners.set(type, [...(listeners.get(type) ?? []), listener]),
  };
  const fire = (type: string) => {
    for (const listener of listeners.get(type) ?? []) listener({ data: '', code: 1000, reason: '' });
  };
  return { socket, sent, fire };
}

describe('page socket', () => {
  test('sends only while open: nothing goes out once the service has begun closing', async () => {
    const scripted = scriptedSocket();
    const env = { pageSocket: () => scripted.socket as unknown as WebSocketLike } as unknown as AsrEnvironment;
    const opening = openProviderSocket(env, { kind: 'page', url: 'wss://asr.example/stream' });
    scripted.socket.readyState = 1;
    scripted.fire('open');
    const socket = await opening;

    socket.send('first');
    scripted.socket.readyState = 2;
    socket.send('while closing');
    scripted.socket.readyState = 3;
    socket.send('after close');

    expect(scripted.sent).toEqual(['first']);
  });
});
