import type { TextKey } from '../../state/texts';

// The notice shown for a recognition error code.

const KNOWN: Readonly<Record<string, TextKey>> = {
  auth: 'live.error.auth',
  quota: 'live.error.quota',
  network: 'live.error.network',
  protocol: 'live.error.protocol',
  unsupported: 'live.error.unsupported',
};

export function errorKey(code: string): TextKey {
  if (code.startsWith('audio.')) return 'live.error.audio';
  return KNOWN[code] ?? 'live.error.unknown';
}
