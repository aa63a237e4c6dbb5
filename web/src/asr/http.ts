import { AsrError, networkError, protocolError } from './asrError';

// Token, set-up and upload requests of every adapter answer the same way.

/** The error an unsuccessful HTTP status (or a provider's numeric error code) stands for. */
export function statusError(status: number): AsrError {
  const detail = `http ${status}`;
  switch (status) {
    case 401:
    case 403:
      return new AsrError('auth', { detail });
    case 402:
      return new AsrError('quota', { detail });
    case 429:
      return new AsrError('quota', { detail, retryable: true });
    case 400:
    case 404:
    case 422:
      return new AsrError('protocol', { detail });
    default:
      return networkError(detail);
  }
}

export interface JsonRequest {
  readonly url: string;
  readonly method?: 'GET' | 'POST';
  readonly headers?: Readonly<Record<string, string>>;
  /** JSON text, or a multipart form for uploads. */
  readonly body?: string | FormData;
  readonly signal?: AbortSignal;
}

/**
 * Sends a request and reads its JSON answer. A failure before any answer is
 * "network"; a bad status is classified; an unreadable answer is "protocol"
 * (or "network" when the caller aborted meanwhile). Never throws.
 */
export async function requestJson(
  fetcher: (input: string, init?: RequestInit) => Promise<Response>,
  request: JsonRequest,
): Promise<{ ok: true; value: unknown } | { ok: false; error: AsrError }> {
  let response: Response;
  try {
    response = await fetcher(request.url, {
      method: request.method ?? 'POST',
      headers: request.headers ?? {},
      ...(request.body === undefined ? {} : { body: request.body }),
      ...(request.signal === undefined ? {} : { signal: request.signal }),
      redirect: 'error',
      credentials: 'omit',
      cache: 'no-store',
    });
  } catch {
    return { ok: false, error: networkError(request.signal?.aborted === true ? 'aborted' : 'request') };
  }
  if (!response.ok) return { ok: false, error: statusError(response.status) };
  try {
    return { ok: true, value: (await response.json()) as unknown };
  } catch {
    return { ok: false, error: request.signal?.aborted === true ? networkError('aborted') : protocolError('bad json') };
  }
}
