import { parseStoredJson } from '../base/storedJson';
import type { Log } from '../bridge/events';
import { failedAnswerError } from './failedAnswer';
import { GatewayError, type BlockedCode } from './gatewayError';
import type { AccountGenerations, Generation } from './generation';
import type { GatewayOutcome } from './operation';
import type { FetchLike } from './send';

// The fetch the chat clients use. In service mode, requests to the gateway carry the
// install id and version (and an idempotency id when they write), and their outcome
// reaches the official store; a blocked account is answered here without any
// traffic. Every other request passes through untouched.

export interface ChatFetchContext {
  readonly fetch: FetchLike;
  readonly serviceMode: () => boolean;
  readonly origin: () => string | null;
  readonly generations: AccountGenerations;
  readonly blocked: () => BlockedCode | null;
  readonly installId: () => Promise<string>;
  readonly version: () => Promise<string>;
  readonly newRequestId: () => string;
  /** Applies the outcome to the official store while `generation` is still current. */
  readonly report: (generation: Generation, outcome: GatewayOutcome) => void;
  readonly log: Log;
  readonly countError?: (kind: 'gw', code: string) => void;
}

const FORBIDDEN = 403;
const UNAUTHORIZED = 401;

export function createChatFetch(context: ChatFetchContext): FetchLike {
  return async (input, init) => {
    if (!context.serviceMode() || !isGatewayRequest(input, context.origin())) return context.fetch(input, init);
    const blocked = context.blocked();
    if (blocked !== null) return refusal(blocked);
    const generation = context.generations.current();
    const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
    headers.set('X-Vorn-Install', await context.installId());
    headers.set('X-Vorn-Version', await context.version());
    const method = (init?.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
    if (method !== 'GET') headers.set('X-Vorn-Request', context.newRequestId());
    let response: Response;
    try {
      response = await context.fetch(input, { ...init, headers, redirect: 'manual', credentials: 'omit' });
    } catch (failure) {
      const signal = init?.signal ?? (input instanceof Request ? input.signal : null);
      if (signal?.aborted !== true) fail(context, generation, new GatewayError('network', { message: 'network: no answer', cause: failure }));
      throw failure;
    }
    if (response.ok) {
      context.report(generation, { ok: true });
    } else {
      // Read from a copy: the chat client reads (or cancels) the answer itself, unhindered.
      void failureOf(response.clone()).then((error) => fail(context, generation, error));
    }
    return response;
  };
}

function isGatewayRequest(input: string | URL | Request, origin: string | null): boolean {
  if (origin === null) return false;
  const address = input instanceof Request ? input.url : String(input);
  try {
    return new URL(address).origin === origin;
  } catch {
    return false;
  }
}

/** What the gateway itself would answer a blocked account. */
function refusal(code: BlockedCode): Response {
  return new Response(JSON.stringify({ error: { code } }), {
    status: code === 'user.disabled' ? FORBIDDEN : UNAUTHORIZED,
    headers: { 'Content-Type': 'application/json' },
  });
}

async function failureOf(response: Response): Promise<GatewayError> {
  let body: unknown = null;
  try {
    const parsed = parseStoredJson(await response.text());
    if (parsed.ok) body = parsed.value;
  } catch {
    // An unreadable body leaves the status to speak.
  }
  return failedAnswerError({ status: response.status, body, headers: response.headers });
}

function fail(context: ChatFetchContext, generation: Generation, error: GatewayError): void {
  context.report(generation, { ok: false, error });
  context.log('warn', `official.llm_failed code=${error.code}`);
  context.countError?.('gw', error.code);
}
