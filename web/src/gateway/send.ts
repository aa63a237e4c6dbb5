import { parseStoredJson } from '../base/storedJson';
import { failedAnswerError } from './failedAnswer';
import { GatewayError } from './gatewayError';
import type { GatewayTimers } from './timers';

// One attempt of a gateway request: the fetch under the operation's timer, the
// body read and parsed, a failing status turned into its gateway error.

export type FetchLike = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export interface AttemptRequest {
  readonly url: string;
  readonly method: 'GET' | 'POST';
  readonly headers: Readonly<Record<string, string>>;
  readonly body?: string | Uint8Array<ArrayBuffer>;
  readonly timeoutMs: number;
  /** A 304 answer is a result, not a failure (a conditional GET). */
  readonly acceptNotModified: boolean;
  readonly signal: AbortSignal | undefined;
}

export interface Delivered {
  readonly status: number;
  /** The parsed JSON body; null for a 304. */
  readonly body: unknown;
  readonly headers: Pick<Headers, 'get'>;
}

const NOT_MODIFIED = 304;

export async function sendAttempt(request: AttemptRequest, fetch: FetchLike, timers: GatewayTimers): Promise<Delivered> {
  const controller = new AbortController();
  let timedOut = false;
  const cancelTimer = timers.after(request.timeoutMs, () => {
    timedOut = true;
    controller.abort();
  });
  const forwardAbort = () => controller.abort();
  request.signal?.addEventListener('abort', forwardAbort, { once: true });
  try {
    const response = await fetch(request.url, {
      method: request.method,
      headers: request.headers,
      ...(request.body === undefined ? {} : { body: request.body }),
      // A redirect is answered, not followed: it would carry the token elsewhere.
      redirect: 'manual',
      credentials: 'omit',
      cache: 'no-store',
      signal: controller.signal,
    });
    // The timer keeps running through the body, so a stalled answer still ends.
    const text = await response.text();
    return delivered(response, text, request.acceptNotModified);
  } catch (failure) {
    if (failure instanceof GatewayError) throw failure;
    const code = request.signal?.aborted ? 'aborted' : timedOut ? 'timeout' : 'network';
    throw new GatewayError(code, { message: `${code}: no answer`, cause: failure });
  } finally {
    cancelTimer();
    request.signal?.removeEventListener('abort', forwardAbort);
  }
}

function delivered(response: Response, text: string, acceptNotModified: boolean): Delivered {
  const { status, headers } = response;
  if (status === NOT_MODIFIED && acceptNotModified) return { status, body: null, headers };
  const parsed = parseStoredJson(text);
  if (!response.ok) throw failedAnswerError({ status, body: parsed.ok ? parsed.value : null, headers });
  if (!parsed.ok) throw new GatewayError('protocol', { status, message: `protocol: answer is not JSON (http ${status})` });
  return { status, body: parsed.value, headers };
}
