import { describe, expect, it, vi } from 'vitest';
import { adoptToken, TOKEN_STORAGE_KEY, type TokenEnv } from './token';

function fakeEnv(address: { hash: string; pathname?: string; search?: string }, stored: string | null = null) {
  const storage = new Map<string, string>();
  if (stored !== null) storage.set(TOKEN_STORAGE_KEY, stored);
  const replaceState = vi.fn<History['replaceState']>();
  const env: TokenEnv = {
    location: { pathname: '/', search: '', ...address },
    history: { state: { kept: true }, replaceState },
    storage: {
      getItem: (key) => storage.get(key) ?? null,
      setItem: (key, value) => void storage.set(key, value),
    },
  };
  return { env, storage, replaceState };
}

describe('adoptToken', () => {
  it.each([
    // hash, search, stored, expected token, address after (null: untouched)
    { hash: '#t=abc123', search: '', stored: null, token: 'abc123', address: '/' },
    { hash: '#t=abc123', search: '?window=floating', stored: null, token: 'abc123', address: '/?window=floating' },
    { hash: '#t=new', search: '', stored: 'old', token: 'new', address: '/' },
    { hash: '#view=x&t=abc', search: '?lang=en-US', stored: null, token: 'abc', address: '/?lang=en-US#view=x' },
    { hash: '', search: '', stored: 'old', token: 'old', address: null },
    { hash: '#view=x', search: '', stored: 'old', token: 'old', address: null },
    { hash: '', search: '', stored: null, token: null, address: null },
    { hash: '#t=', search: '', stored: 'old', token: 'old', address: '/' },
    { hash: '#t=%zz', search: '', stored: null, token: null, address: '/' },
  ])('$hash with stored $stored gives $token', ({ hash, search, stored, token, address }) => {
    const { env, storage, replaceState } = fakeEnv({ hash, search }, stored);

    expect(adoptToken(env)).toBe(token);
    expect(storage.get(TOKEN_STORAGE_KEY) ?? null).toBe(token);
    if (address === null) {
      expect(replaceState).not.toHaveBeenCalled();
    } else {
      expect(replaceState).toHaveBeenCalledExactlyOnceWith({ kept: true }, '', address);
    }
  });
});
