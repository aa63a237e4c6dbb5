import { createListeners } from '../bridge/listeners';
import type { AsrConnection, AuthRecord, ConnectOptions, ProviderAdapter } from './adapter';
import { AsrError } from './asrError';
import { forwardAdapter } from './configuredModel';
import type { RecognitionEvent } from './events';

// Some services (or some of their models) refuse speaker separation, either at
// connect or with an early error. The recording then goes on without speakers
// instead of failing; the user is told once per provider for the life of the app.

/** Providers whose refusal was already told, for the life of the application. */
export class SpeakerNotices {
  private readonly told = new Set<string>();

  /** True the first time for each provider. */
  claim(providerId: string): boolean {
    if (this.told.has(providerId)) return false;
    this.told.add(providerId);
    return true;
  }
}

export interface SpeakerFallbackOptions {
  readonly notices: SpeakerNotices;
  /** Shows the notice that speakers were turned off. */
  readonly notify: (providerId: string) => void;
}

const REFUSAL_CODES: ReadonlySet<string> = new Set(['protocol', 'unsupported']);
const RESULT_EVENTS: ReadonlySet<RecognitionEvent['type']> = new Set(['partial', 'final', 'translation']);

/** Wraps an adapter for one start of a recording; a refusal sticks for that start. */
export function withSpeakerFallback(adapter: ProviderAdapter, options: SpeakerFallbackOptions): ProviderAdapter {
  let refused = false;
  const refuse = () => {
    if (refused) return;
    refused = true;
    if (options.notices.claim(adapter.id)) options.notify(adapter.id);
  };

  const connect = async (auth: AuthRecord, connectOptions: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> => {
    if (!connectOptions.speakers || refused) return adapter.connect(auth, { ...connectOptions, speakers: false }, signal);
    let connection: AsrConnection;
    try {
      connection = await adapter.connect(auth, connectOptions, signal);
    } catch (failure) {
      if (!(failure instanceof AsrError) || !REFUSAL_CODES.has(failure.code)) throw failure;
      refuse();
      return adapter.connect(auth, { ...connectOptions, speakers: false }, signal);
    }
    return watchEarlyRefusal(connection, refuse);
  };

  return forwardAdapter(adapter, { connect });
}

/** Turns an early refusal into a retryable error, so the session reconnects without speakers. */
function watchEarlyRefusal(connection: AsrConnection, refuse: () => void): AsrConnection {
  const listeners = createListeners<[RecognitionEvent]>();
  let heardResults = false;
  connection.on((event) => {
    if (RESULT_EVENTS.has(event.type)) heardResults = true;
    if (event.type === 'error' && !heardResults && REFUSAL_CODES.has(event.code)) {
      refuse();
      listeners.emit({ ...event, retryable: true });
      return;
    }
    listeners.emit(event);
  });
  return {
    send: (samples) => connection.send(samples),
    finalize: () => connection.finalize(),
    close: () => connection.close(),
    on: (listener) => listeners.add(listener),
    ...passThrough(connection),
  };
}

function passThrough(connection: AsrConnection): Partial<AsrConnection> {
  const optional: Partial<Record<'received' | 'committedMs' | 'drainMs' | 'outputTokens', () => number>> = {};
  for (const name of ['received', 'committedMs', 'drainMs', 'outputTokens'] as const) {
    const operation = connection[name];
    if (operation !== undefined) optional[name] = () => operation.call(connection);
  }
  return optional;
}
