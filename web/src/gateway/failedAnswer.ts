import { isRecord } from './answerFields';
import { GatewayError, isServiceCode, type GatewayErrorCode } from './gatewayError';

// How an answer with a failing status becomes a gateway error, for the client's own
// requests and for chat requests passed through the fetch wrapper alike.

const MIN_VERSION = /^\d{1,6}\.\d{1,6}\.\d{1,6}$/;
const SECONDS = /^\d+(?:\.\d+)?$/;

/** What is read of a failed answer: its status, its parsed body (if any) and two headers. */
export interface FailedAnswer {
  readonly status: number;
  readonly body: unknown;
  readonly headers: Pick<Headers, 'get'>;
}

/** The service's own code when the body names a known one, else one derived from the status. */
export function failureCode(status: number, body: unknown): GatewayErrorCode {
  const named = serviceCodeOf(body);
  if (named !== null) return named;
  if (status === 401) return 'auth.invalid';
  if (status === 429) return 'rate.limited';
  if (status === 426) return 'client.outdated';
  // A proxy in front of the service answering 5xx says as little as a lost connection.
  if (status >= 500) return 'network';
  return 'protocol';
}

export function failedAnswerError(answer: FailedAnswer): GatewayError {
  const code = failureCode(answer.status, answer.body);
  const retryAfterSec = retryAfterOf(answer.headers.get('retry-after'));
  const minVersion = minVersionOf(answer.headers.get('x-vorn-min-version'));
  return new GatewayError(code, {
    status: answer.status,
    message: `${code} (http ${answer.status})`,
    ...(retryAfterSec === null ? {} : { retryAfterSec }),
    ...(minVersion === null ? {} : { minVersion }),
  });
}

function serviceCodeOf(body: unknown): GatewayErrorCode | null {
  if (!isRecord(body) || !isRecord(body['error'])) return null;
  const code = body['error']['code'];
  return isServiceCode(code) ? code : null;
}

/** "Retry-After" in seconds; the date form and anything negative or malformed count as absent. */
function retryAfterOf(value: string | null): number | null {
  const text = value?.trim() ?? '';
  return SECONDS.test(text) ? Number(text) : null;
}

function minVersionOf(value: string | null): string | null {
  const text = value?.trim() ?? '';
  return MIN_VERSION.test(text) ? text : null;
}

