import type { BuiltinAsrProviderId } from '../state/settings';

// The recogniser built into the host needs no key. The live session controller
// checks `needsCredential` before it asks for a key, and its missing-key message
// offers to switch to `OFFLINE_PROVIDER`.

export const OFFLINE_PROVIDER: BuiltinAsrProviderId = 'local';

/** Whether recording with this provider needs a stored key (or a gateway token). */
export function needsCredential(providerId: string): boolean {
  return providerId !== OFFLINE_PROVIDER;
}
