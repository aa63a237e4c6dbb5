import { HostError } from '../errors';
import type { Host } from '../host';
import type { RawRequest } from '../invoke';
import type { Channel, ChannelHandlers, ChannelMessage } from '../socket';

// A stand-in for the host process: it records every command, answers from a
// table, and lets a test post channel messages and broadcast events.

export type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeChannel extends Channel {
  readonly handlers: ChannelHandlers;
  readonly closed: boolean;
  /** Posts a message as the host would; a closed channel drops it like the real one. */
  push(message: ChannelMessage): void;
  /** Ends the connection carrying the channel. */
  lose(): void;
}

export interface Call {
  readonly command: string;
  readonly args: Record<string, unknown>;
}

export interface RawCall {
  readonly command: string;
  readonly request: RawRequest;
}

export interface FakeHost extends Host {
  readonly calls: Call[];
  readonly rawCalls: RawCall[];
  readonly channels: FakeChannel[];
  /** Broadcasts a host event to the current listeners. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** Commands in call order. */
  commands(): string[];
  /** Replaces or adds answers. */
  answer(command: string, answer: Answer): void;
}

export const FAKE_SOCKET = 'fake-socket';

/** Unanswered commands resolve null, as most host commands do. */
export function fakeHost(answers: Record<string, Answer> = {}): FakeHost {
  const table = new Map(Object.entries(answers));
  const calls: Call[] = [];
  const rawCalls: RawCall[] = [];
  const channels: FakeChannel[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let lastChannelId = 0;

  const respond = async (command: string, args: Record<string, unknown>) => {
    const answer = table.get(command);
    return answer === undefined ? null : await answer(args);
  };

  const host: FakeHost = {
    calls,
    rawCalls,
    channels,
    invoke: async <T>(command: string, args: object = {}) => {
      const record = args as Record<string, unknown>;
      calls.push({ command, args: record });
      return (await respond(command, record)) as T;
    },
    invokeRaw: async <T>(command: string, request: RawRequest) => {
      rawCalls.push({ command, request });
      return (await respond(command, { ...request.headers })) as T;
    },
    createChannel: (handlers) => {
      lastChannelId += 1;
      const channel = makeChannel(lastChannelId, handlers);
      channels.push(channel);
      return Promise.resolve(channel);
    },
    listen: (event, handler) => {
      let set = listeners.get(event);
      if (set === undefined) {
        set = new Set();
        listeners.set(event, set);
      }
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return Promise.resolve(() => void set.delete(entry));
    },
    emit(event, payload) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    commands: () => calls.map((call) => call.command),
    answer: (command, answer) => void table.set(command, answer),
  };
  return host;
}

function makeChannel(id: number, handlers: ChannelHandlers): FakeChannel {
  let closed = false;
  return {
    socket: FAKE_SOCKET,
    id,
    handlers,
    get closed() {
      return closed;
    },
    close: () => {
      closed = true;
    },
    toJSON: () => ({ socket: FAKE_SOCKET, id }),
    push(message) {
      if (!closed) handlers.onMessage(message);
    },
    lose() {
      if (closed) return;
      closed = true;
      handlers.onLost?.();
    },
  };
}

/** A promise and its settle functions, for holding a host answer back. */
export function deferred<T = unknown>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void } {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise chains run on; works under fake timers too. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

/** A failure as the host reports it: the error string as the message. */
export function refuse(message: string): never {
  throw new HostError(message, 400, message);
}

/** Bytes of the given length, each its index modulo 256. */
export function bytes(length: number): ArrayBuffer {
  const buffer = new Uint8Array(length);
  buffer.forEach((_, i) => (buffer[i] = i % 256));
  return buffer.buffer;
}

/** The answer of a host that has no command of that name (an older one). */
export function unknownCommand(command: string): never {
  const text = `unknown command \`${command}\``;
  throw new HostError(text, 404, text);
}
