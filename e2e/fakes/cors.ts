// Providers whose HTTP endpoints a browser page calls directly answer cross-origin
// requests: the preflight for custom headers, and the allow-origin header on
// every answer. Fakes of such endpoints do the same, so a page can reach them.
import type { IncomingMessage, ServerResponse } from 'node:http';

/** Adds the CORS headers; answers a preflight itself and then gives true. */
export function answerCors(request: IncomingMessage, response: ServerResponse, allowHeaders: readonly string[]): boolean {
  response.setHeader('access-control-allow-origin', request.headers.origin ?? '*');
  if (request.method !== 'OPTIONS') return false;
  response
    .writeHead(204, { 'access-control-allow-methods': 'POST', 'access-control-allow-headers': allowHeaders.join(', '), 'access-control-max-age': '600' })
    .end();
  return true;
}
