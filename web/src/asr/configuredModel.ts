import type { AuthRecord, ConnectOptions, ProviderAdapter } from './adapter';

/**
 * An adapter that forwards to `adapter` except for what `overrides` replaces;
 * it works for adapters written as classes too (methods stay bound).
 */
export function forwardAdapter(adapter: ProviderAdapter, overrides: Partial<Pick<ProviderAdapter, 'capabilities' | 'connect'>>): ProviderAdapter {
  const { contextTokens, probe } = adapter;
  return {
    id: adapter.id,
    capabilities: overrides.capabilities ?? ((model) => adapter.capabilities(model)),
    connect: overrides.connect ?? ((auth, options, signal) => adapter.connect(auth, options, signal)),
    ...(contextTokens === undefined ? {} : { contextTokens: (options: ConnectOptions) => contextTokens.call(adapter, options) }),
    ...(probe === undefined ? {} : { probe: probe.bind(adapter) }),
  };
}

/** Passes the configured model to `connect`, `capabilities` and `probe` when the caller names none. */
export function withConfiguredModel(adapter: ProviderAdapter, model: string | undefined): ProviderAdapter {
  if (model === undefined || model === '') return adapter;
  const withModel = (options: ConnectOptions): ConnectOptions => (options.model === undefined ? { ...options, model } : options);
  const { contextTokens, probe } = adapter;
  return {
    id: adapter.id,
    capabilities: (asked) => adapter.capabilities(asked ?? model),
    connect: (auth: AuthRecord, options, signal) => adapter.connect(auth, withModel(options), signal),
    ...(contextTokens === undefined ? {} : { contextTokens: (options: ConnectOptions) => contextTokens.call(adapter, withModel(options)) }),
    ...(probe === undefined
      ? {}
      : { probe: (auth: AuthRecord, options: Parameters<typeof probe>[1]) => probe.call(adapter, auth, { ...options, model: options.model ?? model }) }),
  };
}
