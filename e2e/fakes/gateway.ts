import { createServer, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { gunzipSync } from 'node:zlib';
import { bodyProblems, headerProblems, routeOf, type OperationName, type Route } from './gatewayContract.ts';
import { errorAnswer, HANDLERS, type Account, type Answer, type GatewayData } from './gatewayOperations.ts';

// A stand-in for the vendor gateway over real HTTP on 127.0.0.1. It serves every
// operation of the contract, checks what each request carries (recording breaches
// in `problems`), keeps written answers per idempotency id and replays them, and
// lets a test script the next answers of an operation (failures, stalls, bad data).

export interface ScriptedAnswer {
  readonly status?: number;
  /** Sent as JSON. */
  readonly body?: unknown;
  /** Sent as is, instead of `body`. */
  readonly text?: string;
  readonly headers?: Readonly<Record<string, string>>;
  /** Never answers; the connection stays open until the gateway closes. */
  readonly hang?: boolean;
}

export interface ReceivedRequest {
  readonly operation: OperationName | null;
  readonly method: string;
  readonly path: string;
  readonly query: URLSearchParams;
  readonly headers: IncomingHttpHeaders;
  /** The parsed JSON body (decompressed first), or null. */
  readonly body: unknown;
  readonly bytes: Buffer;
}

export interface FakeGatewayOptions {
  readonly accounts?: readonly { readonly token: string; readonly username: string; readonly disabled?: boolean }[];
  readonly version?: string;
  readonly models?: readonly string[];
  readonly chatText?: string;
  /** The WebSocket address handed out with keys (a provider fake's, for instance). */
  readonly socketUrl?: string;
  /** Where recognition keys handed out are recorded: a provider fake that accepts this list takes only issued keys. */
  readonly recognitionKeys?: string[];
}

export interface FakeGateway {
  /** "http://127.0.0.1:<port>" */
  readonly origin: string;
  readonly received: ReceivedRequest[];
  /** Contract breaches seen so far; a correct client leaves this empty. */
  readonly problems: string[];
  readonly data: GatewayData;
  account(token: string): Account | undefined;
  /** Queues answers that `operation` gives before it answers normally again. */
  script(operation: OperationName, ...answers: ScriptedAnswer[]): void;
  requestsOf(operation: OperationName): ReceivedRequest[];
  close(): Promise<void>;
}

const REPLAY_HEADER = 'x-vorn-replay';

export async function startFakeGateway(options: FakeGatewayOptions = {}): Promise<FakeGateway> {
  const accounts = new Map((options.accounts ?? []).map((a) => [a.token, { token: a.token, username: a.username, disabled: a.disabled ?? false }]));
  const scripts = new Map<OperationName, ScriptedAnswer[]>();
  const written = new Map<string, Answer>();
  const received: ReceivedRequest[] = [];
  const problems: string[] = [];
  const data: GatewayData = {
    version: options.version ?? '1.4.2',
    models: [...(options.models ?? ['vorn-fast', 'vorn-deep'])],
    catalogue: { etag: '"catalogue-1"', data: { version: '2026-12-01', llmModels: { deepseek: ['deepseek-flash'] } } },
    jobs: new Map(),
    usage: [],
    telemetry: [],
    reports: [],
    socketUrl: options.socketUrl ?? 'wss://stt-rt.example.test/transcribe-websocket',
    recognitionKeys: options.recognitionKeys ?? [],
    chatText: options.chatText ?? 'Der Kern sichert die Register.',
  };

  const serve = async (request: IncomingMessage, response: ServerResponse) => {
    const bytes = await readAll(request);
    const url = new URL(request.url ?? '/', 'http://gateway.invalid');
    const route = routeOf(request.method ?? '', url.pathname);
    const own: string[] = [];
    const body = route === null ? null : decodeBody(route, request.headers, bytes, own);
    received.push({ operation: route?.operation ?? null, method: request.method ?? '', path: url.pathname, query: url.searchParams, headers: request.headers, body, bytes });
    if (route === null) {
      problems.push(`unknown route ${request.method ?? ''} ${url.pathname}`);
      return send(response, errorAnswer(404, 'not.found'));
    }
    own.push(...headerProblems(route, request.headers));
    if (route.bodyType === 'json' && body !== null) own.push(...bodyProblems(route.operation, body));
    problems.push(...own);
    if (own.length > 0) return send(response, errorAnswer(400, 'request.invalid'));

    const scripted = scripts.get(route.operation)?.shift();
    if (scripted?.hang === true) return;
    if (scripted !== undefined) return sendScripted(response, scripted);

    const account = route.auth ? accounts.get(bearer(request.headers) ?? '') : undefined;
    if (route.auth && account === undefined) return send(response, errorAnswer(401, 'auth.invalid'));
    if (account?.disabled === true && route.operation !== 'asrUsage') return send(response, errorAnswer(403, 'user.disabled'));

    const replayKey = route.write && route.operation !== 'chat' ? `${account?.token ?? ''} ${String(request.headers['x-vorn-request'])}` : null;
    const earlier = replayKey === null ? undefined : written.get(replayKey);
    if (earlier !== undefined) return send(response, { ...earlier, headers: { ...earlier.headers, [REPLAY_HEADER]: '1' } });
    const answer = HANDLERS[route.operation](data, { account: account ?? null, query: url.searchParams, headers: request.headers, body, bytes });
    if (route.operation === 'logout' && account !== undefined) accounts.delete(account.token);
    if (replayKey !== null && answer.status < 300) written.set(replayKey, answer);
    return send(response, answer);
  };

  const server = createServer((request, response) => {
    serve(request, response).catch((failure: unknown) => {
      problems.push(`fake gateway failed: ${String(failure)}`);
      if (!response.headersSent) send(response, errorAnswer(500, 'internal.error'));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    origin: `http://127.0.0.1:${port}`,
    received,
    problems,
    data,
    account: (token) => accounts.get(token),
    script: (operation, ...answers) => scripts.set(operation, [...(scripts.get(operation) ?? []), ...answers]),
    requestsOf: (operation) => received.filter((request) => request.operation === operation),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

function readAll(request: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });
}

/** The JSON body of a JSON route (gunzipped when so marked); a breach goes to `problems`. */
function decodeBody(route: Route, headers: IncomingHttpHeaders, bytes: Buffer, problems: string[]): unknown {
  if (route.bodyType !== 'json') {
    if (route.bodyType === null && bytes.length > 0) problems.push(`${route.operation}: unexpected body`);
    return null;
  }
  try {
    const text = headers['content-encoding'] === 'gzip' ? gunzipSync(bytes).toString('utf8') : bytes.toString('utf8');
    return JSON.parse(text) as unknown;
  } catch {
    problems.push(`${route.operation}: body is not ${headers['content-encoding'] === 'gzip' ? 'gzip ' : ''}JSON`);
    return null;
  }
}

function bearer(headers: IncomingHttpHeaders): string | null {
  return /^Bearer (\S+)$/.exec(headers['authorization'] ?? '')?.[1] ?? null;
}

function send(response: ServerResponse, answer: Answer): void {
  const headers = { ...(answer.body === undefined ? {} : { 'Content-Type': 'application/json' }), ...answer.headers };
  response.writeHead(answer.status, headers);
  if (answer.events !== undefined) {
    for (const event of answer.events) response.write(`data: ${event}\n\n`);
    response.end();
    return;
  }
  response.end(answer.body === undefined ? undefined : JSON.stringify(answer.body));
}

function sendScripted(response: ServerResponse, scripted: ScriptedAnswer): void {
  const text = scripted.text ?? (scripted.body === undefined ? undefined : JSON.stringify(scripted.body));
  response.writeHead(scripted.status ?? 200, { 'Content-Type': 'application/json', ...scripted.headers });
  response.end(text);
}
