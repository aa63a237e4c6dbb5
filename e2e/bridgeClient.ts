// The host's command bridge as a test talks to it without a page: invokes with
// the token, and the events the host broadcasts to every window.
import WebSocket from 'ws';

export interface HostEvent {
  readonly name: string;
  readonly payload: unknown;
}

export interface BridgeClient {
  invoke(command: string, args?: object): Promise<{ status: number; body: unknown }>;
  /** A channel argument on this client's socket: the host posts on it, the client drops what arrives. */
  channel(id: number): { socket: string; id: number };
  /** Every event received so far, oldest first. */
  readonly events: HostEvent[];
  /** The first event named `name` after `from` events, within `timeoutMs`. */
  nextEvent(name: string, from: number, timeoutMs?: number): Promise<HostEvent>;
  close(): void;
}

export async function connectBridge(pageUrl: string): Promise<BridgeClient> {
  const address = new URL(pageUrl);
  const token = new URLSearchParams(address.hash.slice(1)).get('t') ?? '';
  const socket = new WebSocket(`ws://${address.host}/ws`, ['vorn', `vorn.token.${token}`]);
  const events: HostEvent[] = [];
  let resolveHello: (id: string) => void = () => undefined;
  const hello = new Promise<string>((resolve) => (resolveHello = resolve));
  socket.on('message', (data, binary) => {
    if (binary) return;
    const message = JSON.parse(String(data)) as { type: string; name?: string; payload?: unknown; socket?: string };
    if (message.type === 'hello' && message.socket) resolveHello(message.socket);
    if (message.type === 'event' && message.name) events.push({ name: message.name, payload: message.payload });
  });
  await new Promise<void>((resolve, reject) => {
    socket.once('open', () => resolve());
    socket.once('error', reject);
  });
  const socketId = await hello;
  return {
    events,
    channel: (id) => ({ socket: socketId, id }),
    invoke: async (command, args = {}) => {
      const answer = await fetch(`${address.origin}/invoke/${command}`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', 'x-vorn-token': token },
        body: JSON.stringify(args),
      });
      const text = await answer.text();
      return { status: answer.status, body: answer.headers.get('content-type')?.startsWith('application/json') ? JSON.parse(text) : text };
    },
    nextEvent: async (name, from, timeoutMs = 5_000) => {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const found = events.slice(from).find((event) => event.name === name);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      throw new Error(`no "${name}" event within ${timeoutMs} ms; got ${JSON.stringify(events.slice(from))}`);
    },
    close: () => socket.close(),
  };
}
