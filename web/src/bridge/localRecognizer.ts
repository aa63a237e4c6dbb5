// The host serves its built-in recogniser as one more WebSocket route beside
// the window's socket, under the same token: the page reaches it like a cloud
// service's socket.

export const LOCAL_RECOGNIZER_PATH = '/asr/local';

export interface LocalRecognizerRoute {
  readonly url: string;
  readonly protocols: readonly string[];
}

/** Where the page opens the host's recogniser, and the subprotocols that carry its token. */
export function localRecognizerRoute(pageHost: string, token: string | null): LocalRecognizerRoute {
  return {
    url: `ws://${pageHost}${LOCAL_RECOGNIZER_PATH}`,
    protocols: token === null ? ['vorn'] : ['vorn', `vorn.token.${token}`],
  };
}
