import type { AsrConnection, ProviderAdapter } from '../../asr/adapter';
import { SAMPLE_RATE } from './connectOptions';

// Counts what a run costs: the audio sent to the provider and the output tokens
// it reports. Wraps the adapter's connect, so every connection of the run counts.

export interface UsageSink {
  addAudioMs(ms: number): void;
  addOutputTokens(tokens: number): void;
}

export function meteredAdapter(adapter: ProviderAdapter, sink: UsageSink): ProviderAdapter {
  return {
    id: adapter.id,
    capabilities: (model) => adapter.capabilities(model),
    ...(adapter.contextTokens === undefined ? {} : { contextTokens: (options) => adapter.contextTokens!(options) }),
    connect: async (auth, options, signal) => meteredConnection(await adapter.connect(auth, options, signal), sink),
  };
}

function meteredConnection(connection: AsrConnection, sink: UsageSink): AsrConnection {
  let reportedTokens = 0;
  const readTokens = () => {
    const tokens = connection.outputTokens?.() ?? 0;
    if (tokens > reportedTokens) sink.addOutputTokens(tokens - reportedTokens);
    reportedTokens = Math.max(reportedTokens, tokens);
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
      sink.addAudioMs((samples.length * 1000) / SAMPLE_RATE);
    },
    finalize: () => connection.finalize(),
    close: () => connection.close(),
    on: (listener) =>
      connection.on((event) => {
        listener(event);
        readTokens();
      }),
  };
}
