// The host hands the page its token in the address fragment, which browsers never
// send to a server. It is kept for the tab's lifetime in session storage so reloads
// keep working after the fragment has been removed from the address bar.

export const TOKEN_STORAGE_KEY = 'vorn.token';

export interface TokenEnv {
  readonly location: Pick<Location, 'hash' | 'pathname' | 'search'>;
  readonly history: Pick<History, 'replaceState' | 'state'>;
  readonly storage: Pick<Storage, 'getItem' | 'setItem'>;
}

/** Splits "#a=1&t=TOKEN" into the token and the fragment without it. */
export function splitFragment(hash: string): { token: string | null; rest: string } {
  const params = hash.startsWith('#') ? hash.slice(1) : hash;
  let token: string | null = null;
  const kept: string[] = [];
  for (const part of params.split('&')) {
    if (part.startsWith('t=')) {
      const value = safeDecode(part.slice(2));
      if (value) token = value;
    } else if (part) {
      kept.push(part);
    }
  }
  return { token, rest: kept.length > 0 ? `#${kept.join('&')}` : '' };
}

function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return '';
  }
}

/**
 * Moves a token from the fragment into session storage and strips it from the
 * address bar; returns the token in effect (fragment first, then storage).
 */
export function adoptToken(env: TokenEnv): string | null {
  const { hash, pathname, search } = env.location;
  const { token, rest } = splitFragment(hash);
  if (rest !== hash) {
    // replaceState keeps the token out of the session history as well.
    env.history.replaceState(env.history.state, '', `${pathname}${search}${rest}`);
  }
  if (token === null) return env.storage.getItem(TOKEN_STORAGE_KEY);
  env.storage.setItem(TOKEN_STORAGE_KEY, token);
  return token;
}

let adopted: string | null | undefined;

/** The token of this window, adopted from the address on first use. */
export function bridgeToken(): string | null {
  if (adopted === undefined) {
    adopted = adoptToken({ location: window.location, history: window.history, storage: window.sessionStorage });
  }
  return adopted;
}
