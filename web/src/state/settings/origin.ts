// Addresses the user types for services (the development gateway, a provider's
// regional or self-hosted host) are origins: a scheme, a host and a port. Plain
// schemes are allowed only towards this machine, so a key or the audio of a
// lecture never crosses a network unencrypted.

const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(['localhost', '127.0.0.1', '[::1]']);

export interface OriginSchemes {
  /** Schemes allowed towards any host, with their colon ("https:"). */
  readonly secure: readonly string[];
  /** Schemes allowed only towards a loopback host. */
  readonly loopbackOnly: readonly string[];
}

/**
 * The origin ("scheme://host[:port]") of an address, or null when it is not one
 * that `schemes` allow: no credentials, no path beyond "/", no query or fragment.
 */
export function readOrigin(value: unknown, schemes: OriginSchemes): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim().replace(/\/+$/, '');
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const allowed =
    schemes.secure.includes(url.protocol) || (schemes.loopbackOnly.includes(url.protocol) && LOOPBACK_HOSTS.has(url.hostname));
  // "?" and "#" with nothing after them parse as empty, so look at the text too.
  const extras = url.username !== '' || url.password !== '' || /[?#]/.test(text);
  return allowed && !extras && url.pathname === '/' ? `${url.protocol}//${url.host}` : null;
}
