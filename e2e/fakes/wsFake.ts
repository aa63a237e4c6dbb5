// A WebSocket server on the loopback interface that records what a client sends
// and lets a test answer as a provider would. The provider fakes build on it.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

export interface Handshake {
  readonly path: string;
  readonly query: URLSearchParams;
  readonly protocols: readonly string[];
  readonly headers: IncomingMessage['headers'];
}

/** What a fake decides about a handshake: accept (choosing a subprotocol) or refuse with a status. */
export type HandshakeVerdict = { readonly accept: true; readonly protocol?: string } | { readonly accept: false; readonly status: number };

export interface FakeConnection {
  readonly handshake: Handshake;
  /** Text frames received, in order. */
  readonly texts: string[];
  /** Binary frames received, in order. */
  readonly binaries: Buffer[];
  /** Problems with what the client sent, by the provider's documented rules. */
  readonly violations: string[];
  sendJson(value: unknown): void;
  sendRaw(data: string | Buffer): void;
  close(code?: number, reason?: string): void;
  /** Settles when the client's close arrives (its code) or the connection ends. */
  readonly closed: Promise<number>;
  /** Waits until `predicate` holds over what was received. */
  waitFor(predicate: (connection: FakeConnection) => boolean, what?: string, timeoutMs?: number): Promise<void>;
}

export interface FakeBehaviour {
  readonly verify: (handshake: Handshake) => HandshakeVerdict;
  /** Checks an accepted handshake further; gives violations. */
  readonly checkHandshake?: (handshake: Handshake) => string[];
  /** Reacts to each text frame (after it is recorded). */
  readonly onText?: (connection: FakeConnection, text: string) => void;
  /** Checks each binary frame; gives a violation or null. */
  readonly checkBinary?: (connection: FakeConnection, data: Buffer) => string | null;
  /** Answers plain HTTP requests on the same origin (token endpoints); without it they get 404. */
  readonly onRequest?: (request: IncomingMessage, body: Buffer, response: ServerResponse) => void;
}

export interface WsFake {
  /** "ws://127.0.0.1:<port>" */
  readonly origin: string;
  readonly connections: FakeConnection[];
  /** Handshakes refused so far. */
  readonly refused: Handshake[];
  nextConnection(timeoutMs?: number): Promise<FakeConnection>;
  stop(): Promise<void>;
}

const WAIT_MS = 5000;

export async function startWsFake(behaviour: FakeBehaviour): Promise<WsFake> {
  const server: Server = createServer((request, response) => {
    const { onRequest } = behaviour;
    if (onRequest === undefined) {
      response.writeHead(404).end();
      return;
    }
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => onRequest(request, Buffer.concat(chunks), response));
  });
  const wss = new WebSocketServer({
    noServer: true,
    maxPayload: 64 * 1024 * 1024,
    handleProtocols: (offered, request) => {
      const verdict = (request as IncomingMessage & { verdict?: HandshakeVerdict }).verdict;
      return verdict?.accept === true && verdict.protocol !== undefined && offered.has(verdict.protocol) ? verdict.protocol : false;
    },
  });
  const connections: FakeConnection[] = [];
  const refused: Handshake[] = [];
  const waiting: Array<(connection: FakeConnection) => void> = [];

  server.on('upgrade', (request: IncomingMessage & { verdict?: HandshakeVerdict }, socket, head) => {
    const handshake = handshakeOf(request);
    const verdict = behaviour.verify(handshake);
    if (!verdict.accept) {
      refused.push(handshake);
      socket.end(`HTTP/1.1 ${verdict.status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    request.verdict = verdict;
    wss.handleUpgrade(request, socket, head, (ws) => {
      const connection = recordConnection(ws, handshake, behaviour);
      connections.push(connection);
      waiting.shift()?.(connection);
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  let taken = 0;
  return {
    origin: `ws://127.0.0.1:${port}`,
    connections,
    refused,
    nextConnection(timeoutMs = WAIT_MS) {
      const ready = connections[taken];
      if (ready !== undefined) {
        taken += 1;
        return Promise.resolve(ready);
      }
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no connection arrived')), timeoutMs);
        waiting.push((connection) => {
          clearTimeout(timer);
          taken += 1;
          resolve(connection);
        });
      });
    },
    async stop() {
      for (const client of wss.clients) client.terminate();
      wss.close();
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

function handshakeOf(request: IncomingMessage): Handshake {
  const url = new URL(request.url ?? '/', 'http://fake');
  const header = request.headers['sec-websocket-protocol'];
  return {
    path: url.pathname,
    query: url.searchParams,
    protocols: header === undefined ? [] : header.split(',').map((part) => part.trim()),
    headers: request.headers,
  };
}

function recordConnection(ws: WebSocket, handshake: Handshake, behaviour: FakeBehaviour): FakeConnection {
  const checks: Array<() => void> = [];
  const settle = () => {
    for (const check of [...checks]) check();
  };
  let resolveClosed: (code: number) => void = () => undefined;
  const connection: FakeConnection = {
    handshake,
    texts: [],
    binaries: [],
    violations: behaviour.checkHandshake?.(handshake) ?? [],
    sendJson: (value) => ws.send(JSON.stringify(value)),
    sendRaw: (data) => ws.send(data),
    close: (code = 1000, reason = '') => ws.close(code, reason),
    closed: new Promise((resolve) => {
      resolveClosed = resolve;
    }),
    waitFor(predicate, what = 'condition', timeoutMs = WAIT_MS) {
      if (predicate(connection)) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          checks.splice(checks.indexOf(check), 1);
          reject(new Error(`fake never saw: ${what}`));
        }, timeoutMs);
        const check = () => {
          if (!predicate(connection)) return;
          clearTimeout(timer);
          checks.splice(checks.indexOf(check), 1);
          resolve();
        };
        checks.push(check);
      });
    },
  };
  ws.on('message', (data: Buffer, isBinary: boolean) => {
    if (isBinary) {
      connection.binaries.push(data);
      const violation = behaviour.checkBinary?.(connection, data) ?? null;
      if (violation !== null) connection.violations.push(violation);
    } else {
      const text = data.toString('utf8');
      connection.texts.push(text);
      behaviour.onText?.(connection, text);
    }
    settle();
  });
  ws.on('close', (code: number) => {
    resolveClosed(code);
    settle();
  });
  ws.on('error', () => undefined);
  return connection;
}

/** A PCM frame of 16-bit samples has an even length, and the feed sends 20 ms of 16 kHz: 640 bytes. */
export function pcmViolation(data: Buffer): string | null {
  return data.length === 0 || data.length % 2 !== 0 ? `binary frame of ${data.length} bytes is not 16-bit PCM` : null;
}

/** Parses a text frame as a JSON object, or gives null. */
export function jsonObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
