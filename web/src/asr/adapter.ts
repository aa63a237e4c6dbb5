import type { AsrError } from './asrError';
import type { RecognitionListener } from './events';

// The shape every recognition provider adapter has: it declares what the service
// can do, opens a connection for given credentials and options, and turns the
// service's messages into recognition events.

/** The stored credential text (one key, or a provider's JSON form). */
export interface ApiKeyAuth {
  readonly kind: 'apiKey';
  readonly key: string;
}

/** A temporary key issued by the vendor gateway in service mode. */
export interface TokenAuth {
  readonly kind: 'token';
  readonly token: string;
  /** Wall time in Unix milliseconds. */
  readonly expiresAt: number;
  readonly maxSessionMs?: number;
  /**
   * The WebSocket address the gateway issued the key for. A temporary key works
   * only where it was made (the provider's region of the vendor's project), so it
   * takes the place of the configured endpoint.
   */
  readonly wsUrl?: string;
}

export type AuthRecord = ApiKeyAuth | TokenAuth;

export interface TranslationTerm {
  readonly source: string;
  readonly target: string;
}

export interface RecognitionContext {
  readonly topic: string;
  readonly domain?: string;
  readonly translationTerms: readonly TranslationTerm[];
}

/** What an adapter reports about the context it sent, for the session monitor. */
export interface ContextReport {
  readonly provider: string;
  readonly termsOffered: number;
  readonly termsSent: number;
  readonly translationTermsOffered: number;
  readonly translationTermsSent: number;
  readonly generalChars: number;
  readonly tokens: number;
  readonly limit: number;
  readonly budget: number;
}

export interface ConnectOptions {
  readonly language: string;
  readonly languageHints?: readonly string[];
  readonly sampleRate: number;
  readonly speakers: boolean;
  readonly targetLanguage?: string;
  readonly keyterms?: readonly string[];
  readonly context?: RecognitionContext;
  readonly onContext?: (report: ContextReport) => void;
  /** Absent: the adapter's default model. */
  readonly model?: string;
  /** Provider-specific fields merged last into what is sent. */
  readonly extra?: Readonly<Record<string, unknown>>;
}

export interface KeytermLimits {
  readonly maxTerms: number;
  readonly maxChars?: number;
  readonly maxWords?: number;
  readonly maxTokens?: number;
  /** Characters a term may not contain. */
  readonly forbidden?: string;
}

export interface Capabilities {
  readonly streaming: boolean;
  /** The service can translate while recognising. */
  readonly builtInTranslation: boolean;
  readonly keyterms: boolean;
  readonly keytermLimits?: KeytermLimits;
  /** Can run on a gateway-issued temporary key. */
  readonly ephemeralToken: boolean;
  readonly partials: boolean;
  readonly endpointing: boolean;
  readonly speakerDiarization: boolean;
  readonly languages: readonly string[];
}

/** An open recognition connection. Sends never block; events arrive in message order. */
export interface AsrConnection {
  /** One frame of 16 kHz mono samples. */
  send(samples: Int16Array): void;
  /** Asks the service to finish what it heard so far; answered by a "finalized" event. */
  finalize(): void;
  /** Ends the stream politely and closes; later calls give the same promise. */
  close(): Promise<void>;
  /** Adds a listener; gives its remover. */
  on(listener: RecognitionListener): () => void;
  /** Messages received so far, for stall detection. */
  readonly received?: () => number;
  /** Audio before this time will not change any more. */
  readonly committedMs?: () => number;
  /** Time still needed for audio already sent. */
  readonly drainMs?: () => number;
  /** Billable output units so far. */
  readonly outputTokens?: () => number;
}

export type ProbeResult = { readonly ok: true } | { readonly ok: false; readonly error: AsrError };

export interface ProviderAdapter {
  readonly id: string;
  capabilities(model?: string): Capabilities;
  connect(auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection>;
  /** Tokens the context of `options` costs, as the provider counts them. */
  readonly contextTokens?: (options: ConnectOptions) => number;
  /** Checks credentials and reachability for the settings view's connection test. */
  readonly probe?: (auth: AuthRecord, options: { readonly model?: string; readonly signal?: AbortSignal }) => Promise<ProbeResult>;
}
