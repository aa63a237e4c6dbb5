import type { AsrConnection, ProviderAdapter } from '../../asr/adapter';
import type { AsrClock } from '../../asr/environment';
import { SAMPLE_RATE } from './connectOptions';

// Counts what a run costs: the audio sent to the provider and the output tokens
// it reports. Wraps the adapter's connect, so every connection of the run counts.
// A provider bills an open connection, not only the audio: the wait for the first
// audio and the tail after the last are counted too (each at most 5 s).

const MAX_IDLE_COUNTED_MS = 5000;

export interface UsageSink {
  addAudioMs(ms: number): void;
  addOutputTokens(tokens: number): void;
  /** A connection ended (or never opened, `failed` then). */
  connectionEnded?(failed: boolean): void;
}

export function meteredAdapter(adapter: ProviderAdapter, sink: UsageSink, clock: Pick<AsrClock, 'now'>): ProviderAdapter {
  return {
    id: adapter.id,
    capabilities: (model) => adapter.capabilities(model),
    ...(adapter.contextTokens === undefined ? {} : { contextTokens: (options) => adapter.contextTokens!(options) }),
    connect: async (auth, options, signal) => {
      let connection: AsrConnection;
      try {
        connection = await adapter.connect(auth, options, signal);
      } catch (failure) {
        sink.connectionEnded?.(true);
        throw failure;
      }
      return meteredConnection(connection, sink, clock);
    },
  };
}

function meteredConnection(connection: AsrConnection, sink: UsageSink, clock: Pick<AsrClock, 'now'>): AsrConnection {
  const openedAt = clock.now();
  let lastSendAt: number | null = null;
  let ended = false;
  let reportedTokens = 0;
  const readTokens = () => {
    const tokens = connection.outputTokens?.() ?? 0;
    if (tokens > reportedTokens) sink.addOutputTokens(tokens - reportedTokens);
    reportedTokens = Math.max(reportedTokens, tokens);
  };
  const idleSince = (since: number) => Math.min(MAX_IDLE_COUNTED_MS, Math.max(0, clock.now() - since));
  const end = (failed: boolean) => {
    if (ended) return;
    ended = true;
    sink.addAudioMs(idleSince(lastSendAt ?? openedAt));
    sink.connectionEnded?.(failed);
  };
  // Connections may be class instances: their optional readers are passed on bound, not spread.
  const { received, committedMs, drainMs, outputTokens } = connection;
  return {
    ...(received === undefined ? {} : { received: () => received.call(connection) }),
    ...(committedMs === undefined ? {} : { committedMs: () => committedMs.call(connection) }),
    ...(drainMs === undefined ? {} : { drainMs: () => drainMs.call(connection) }),
    ...(outputTokens === undefined ? {} : { outputTokens: () => outputTokens.call(connection) }),
    send(samples) {
      connection.send(samples);
      if (ended) return;
      if (lastSendAt === null) sink.addAudioMs(idleSince(openedAt));
      lastSendAt = clock.now();
      sink.addAudioMs((samples.length * 1000) / SAMPLE_RATE);
    },
    finalize: () => connection.finalize(),
    close: async () => {
      end(false);
      await connection.close();
    },
    on: (listener) =>
      connection.on((event) => {
        listener(event);
        readTokens();
        if (event.type === 'error') end(true);
        else if (event.type === 'closed') end(false);
      }),
  };
}
