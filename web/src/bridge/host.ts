import { invoke, invokeRaw, type Invoke, type InvokeRaw } from './invoke';
import { localRecognizerRoute, type LocalRecognizerRoute } from './localRecognizer';
import { bridgeSocket, type Channel, type ChannelHandlers } from './socket';
import { bridgeToken } from './token';

/** Everything the platform needs of the host: commands, channels and events. */
export interface Host {
  readonly invoke: Invoke;
  readonly invokeRaw: InvokeRaw;
  readonly createChannel: (handlers: ChannelHandlers) => Promise<Channel>;
  /**
   * Listens to a host event. Resolves with the remover once events can actually
   * arrive, i.e. once this window's socket has been greeted by the host.
   */
  readonly listen: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
  /** Where the host's own recogniser is reached from this page. */
  readonly localRecognizer?: () => LocalRecognizerRoute;
}

/** The host that served this page. */
export function pageHost(): Host {
  return {
    invoke,
    invokeRaw,
    createChannel: (handlers) => bridgeSocket().createChannel(handlers),
    localRecognizer: () => localRecognizerRoute(window.location.host, bridgeToken()),
    async listen(event, handler) {
      const socket = bridgeSocket();
      const remove = socket.on(event, handler);
      await socket.id();
      return remove;
    },
  };
}
