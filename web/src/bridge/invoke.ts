import { HostError } from './errors';
import { bridgeToken } from './token';

// Commands are plain HTTP posts to the host that served this page. A failure body
// is the host's error string verbatim, so callers can match codes on `message`;
// every failure is a HostError.

export type Invoke = <T = unknown>(command: string, args?: object) => Promise<T>;

export interface InvokerOptions {
  readonly fetch: typeof fetch;
  readonly token: () => string | null;
  /** Prefix of the host's address; empty for the page's own origin. */
  readonly base?: string;
}

export interface RawRequest {
  readonly body: Blob | ArrayBuffer | Uint8Array<ArrayBuffer>;
  readonly headers?: Readonly<Record<string, string>>;
  /** The code reported when the request fails without a text from the host. */
  readonly fallbackCode: string;
}

export type InvokeRaw = <T = unknown>(command: string, request: RawRequest) => Promise<T>;

export function createInvoker(options: InvokerOptions): { invoke: Invoke; invokeRaw: InvokeRaw } {
  const post = async (command: string, contentType: string, body: BodyInit, extra: Readonly<Record<string, string>> = {}) => {
    const headers: Record<string, string> = { ...extra, 'content-type': contentType };
    const token = options.token();
    if (token !== null) headers['x-vorn-token'] = token;
    return options.fetch(`${options.base ?? ''}/invoke/${encodeURIComponent(command)}`, { method: 'POST', headers, body });
  };

  const invoke: Invoke = async <T>(command: string, args: object = {}) => {
    let response: Response;
    try {
      response = await post(command, 'application/json', JSON.stringify(args));
    } catch (failure) {
      throw new HostError(String(failure), null, failure);
    }
    return readAnswer<T>(response);
  };

  const invokeRaw: InvokeRaw = async <T>(command: string, request: RawRequest) => {
    let response: Response;
    try {
      response = await post(command, 'application/octet-stream', request.body, request.headers);
    } catch (failure) {
      throw new HostError(request.fallbackCode, null, failure);
    }
    return readAnswer<T>(response);
  };

  return { invoke, invokeRaw };
}

async function readAnswer<T>(response: Response): Promise<T> {
  if (!response.ok) {
    const text = await response.text();
    throw new HostError(text, response.status, text);
  }
  const type = response.headers.get('content-type') ?? '';
  if (type.startsWith('application/octet-stream')) return (await response.arrayBuffer()) as T;
  const text = await response.text();
  return (text === '' ? null : JSON.parse(text)) as T;
}

const pageInvoker = createInvoker({ fetch: (input, init) => fetch(input, init), token: bridgeToken });

/** Calls a host command with a JSON argument object. */
export const invoke: Invoke = pageInvoker.invoke;
/** Calls a host command whose body is raw bytes, parameters in headers. */
export const invokeRaw: InvokeRaw = pageInvoker.invokeRaw;
