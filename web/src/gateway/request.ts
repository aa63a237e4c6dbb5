import { gatewayOrigin } from '../state/settings';
import { asGatewayError, GatewayError } from './gatewayError';
import type { GatewayHooks, GatewayRuntime, Operation, RequestBody } from './operation';
import { DEFAULT_TIMEOUT_MS } from './operation';
import { nextRetry } from './retry';
import { sendAttempt, type Delivered } from './send';
import { abortedError } from './timers';

// Runs one gateway operation: the account checks, the headers, the attempts with
// their waits, the answer's validation, and the report of the outcome.

/** Visible ASCII, inner blanks allowed: what a header can carry unchanged. */
const HEADER_VALUE = /^[\x21-\x7e](?:[\x20-\x7e]*[\x21-\x7e])?$/;

interface Credentials {
  readonly origin: string;
  readonly installId: string;
  readonly version: string;
  readonly token: string | null;
}

export async function runOperation<T>(
  operation: Operation<T>,
  hooks: GatewayHooks,
  runtime: GatewayRuntime,
  signal?: AbortSignal,
): Promise<T> {
  try {
    const value = await attemptAll(operation, hooks, runtime, signal);
    if (!operation.quiet) hooks.onOutcome({ ok: true });
    return value;
  } catch (failure) {
    const error = asGatewayError(failure);
    report(operation, error, hooks, runtime);
    throw error;
  }
}

function report<T>(operation: Operation<T>, error: GatewayError, hooks: GatewayHooks, runtime: GatewayRuntime): void {
  if (error.code === 'aborted') return;
  if (!operation.quiet) hooks.onOutcome({ ok: false, error });
  // Not being signed in is a state, not a fault worth a log line.
  if (error.code === 'auth.missing') return;
  runtime.log('warn', `official.request_failed code=${error.code}`);
  runtime.countError?.('gw', error.code);
}

async function attemptAll<T>(operation: Operation<T>, hooks: GatewayHooks, runtime: GatewayRuntime, signal?: AbortSignal): Promise<T> {
  refuseEarly(operation, hooks, signal);
  const credentials = await obtainCredentials(operation, hooks);
  let requestId = operation.write ? (operation.write.requestId ?? hooks.newRequestId()) : null;
  for (let attempt = 0; ; attempt += 1) {
    let delivered: Delivered;
    try {
      delivered = await sendAttempt(
        {
          url: credentials.origin + operation.path,
          method: operation.method,
          headers: headersFor(operation, credentials, requestId),
          ...bodyOf(operation.body),
          timeoutMs: operation.timeoutMs ?? DEFAULT_TIMEOUT_MS,
          acceptNotModified: operation.acceptNotModified ?? false,
          signal,
        },
        runtime.fetch,
        runtime.timers,
      );
    } catch (failure) {
      const error = asGatewayError(failure);
      const step = nextRetry(error, attempt, { retries: operation.retries, freshIdOnDuplicate: operation.write?.freshIdOnDuplicate ?? false });
      if (step === null) throw error;
      if (step.renewRequestId) requestId = hooks.newRequestId();
      await runtime.timers.sleep(step.waitMs, signal);
      // The account may have been signed out or blocked while this one waited.
      refuseEarly(operation, hooks, signal);
      continue;
    }
    const value = operation.read(delivered);
    if (value === null) throw new GatewayError('protocol', { status: delivered.status, message: `protocol: unexpected answer to ${operation.name}` });
    return value;
  }
}

/** Step one: nothing goes out for a caller that gave up or for a blocked account. */
function refuseEarly<T>(operation: Operation<T>, hooks: GatewayHooks, signal?: AbortSignal): void {
  if (signal?.aborted) throw abortedError();
  if (operation.auth !== 'account') return;
  const blocked = hooks.blocked();
  if (blocked !== null) throw new GatewayError(blocked, { message: `${blocked}: refused before sending` });
}

async function obtainCredentials<T>(operation: Operation<T>, hooks: GatewayHooks): Promise<Credentials> {
  const origin = gatewayOrigin(hooks.baseUrl());
  if (origin === null) throw new GatewayError('network', { message: 'network: no gateway address' });
  const authenticated = operation.auth !== 'none';
  const unobtainable = () => new GatewayError(authenticated ? 'auth.missing' : 'protocol', { message: 'request values unavailable' });
  let installId: string;
  let version: string;
  try {
    [installId, version] = await Promise.all([hooks.installId(), hooks.version()]);
  } catch {
    throw unobtainable();
  }
  if (!HEADER_VALUE.test(installId) || !HEADER_VALUE.test(version)) throw unobtainable();
  return { origin, installId, version, token: authenticated ? await obtainToken(hooks) : null };
}

async function obtainToken(hooks: GatewayHooks): Promise<string> {
  let token: string | null;
  try {
    token = await hooks.token();
  } catch (failure) {
    if (failure instanceof GatewayError && failure.code === 'aborted') throw failure;
    throw new GatewayError('auth.missing', { message: 'auth.missing: token unreadable' });
  }
  if (token === null || !HEADER_VALUE.test(token)) throw new GatewayError('auth.missing', { message: 'auth.missing: no token' });
  return token;
}

function headersFor<T>(operation: Operation<T>, credentials: Credentials, requestId: string | null): Record<string, string> {
  const headers: Record<string, string> = {
    Accept: 'application/json',
    'X-Vorn-Install': credentials.installId,
    'X-Vorn-Version': credentials.version,
  };
  const body = operation.body;
  if (body !== undefined) headers['Content-Type'] = body.kind === 'json' ? 'application/json' : body.type;
  if (body?.kind === 'raw' && body.gzip) headers['Content-Encoding'] = 'gzip';
  if (requestId !== null) headers['X-Vorn-Request'] = requestId;
  if (credentials.token !== null) headers['Authorization'] = `Bearer ${credentials.token}`;
  return { ...headers, ...operation.headers };
}

function bodyOf(body: RequestBody | undefined): { body?: string | Uint8Array<ArrayBuffer> } {
  if (body === undefined) return {};
  return { body: body.kind === 'json' ? JSON.stringify(body.value) : body.bytes };
}
