import type { AsrErrorCode } from '../../asr/asrError';
import { GatewayError, type GatewayErrorCode } from '../../gateway';

// Before a service-mode recording connects: is the account usable at all? A
// blocked account or a missing sign-in fails at once, without asking the gateway.

export interface ReadyCheckDeps {
  /** The blocked code of the official store, or null. */
  blocked(): GatewayErrorCode | null;
  /** The stored gateway token; null when none. */
  token(): Promise<string | null>;
  /** Takes the account of the moment; the check given tells whether it is still current. */
  account(): () => boolean;
  /** Records a failure as an outcome in the official store. */
  record(error: GatewayError): void;
  /** Sends waiting usage reports of earlier sessions, in the background. */
  resend(): void;
}

/** Null when ready, else the recognition error code to fail the start with. */
export async function serviceReadyCheck(deps: ReadyCheckDeps, signal: AbortSignal): Promise<AsrErrorCode | null> {
  if (signal.aborted) return 'network';
  const blocked = deps.blocked();
  if (blocked !== null) {
    deps.record(new GatewayError(blocked));
    return 'auth';
  }
  const stillCurrent = deps.account();
  let token: string | null;
  try {
    token = await deps.token();
  } catch {
    token = null;
  }
  if (signal.aborted || !stillCurrent()) return 'network';
  if (token === null || token.trim() === '') {
    deps.record(new GatewayError('auth.missing'));
    return 'auth';
  }
  deps.resend();
  return null;
}
