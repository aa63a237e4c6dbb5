const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/**
 * The origin of a gateway address, or null when it is not one: https, or plain
 * http to this machine only, with no credentials, path, query or fragment.
 */
export function gatewayOrigin(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim().replace(/\/+$/, '');
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && LOCAL_HOSTS.has(url.hostname));
  // "?" and "#" with nothing after them parse as empty, so look at the text too.
  const extras = url.username !== '' || url.password !== '' || /[?#]/.test(text);
  return secure && !extras && url.pathname === '/' ? url.origin : null;
}
