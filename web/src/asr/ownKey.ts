import type { AuthRecord } from './adapter';
import { AsrError } from './asrError';
import type { Parsed } from './credentials';

/**
 * The stored credential text of a provider that runs only on the user's own
 * key; a gateway's temporary key cannot sign its requests, so it fails as "auth"
 * before any traffic.
 */
export function ownKeyText(auth: AuthRecord): Parsed<string> {
  return auth.kind === 'apiKey' ? { ok: true, value: auth.key } : { ok: false, error: new AsrError('auth', { detail: 'temporary key not accepted' }) };
}
