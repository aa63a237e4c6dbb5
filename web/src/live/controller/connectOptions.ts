import type { Capabilities, ConnectOptions, ContextReport } from '../../asr/adapter';
import type { Settings } from '../../state/settings';

// What every connection attempt of a run is opened with, from the settings, the
// provider's abilities and the course context of the moment.

export const SAMPLE_RATE = 16_000;
const MAX_TOPIC_CHARS = 1000;
const MAX_KEYTERMS = 100;

export interface RecognitionScope {
  readonly title: string | null;
  readonly topic: string;
  readonly keyterms: readonly string[];
  /** Recognition glossary entries: source term and its Chinese target. */
  readonly glossary: readonly { readonly source: string; readonly target: string }[];
}

export const EMPTY_SCOPE: RecognitionScope = { title: null, topic: '', keyterms: [], glossary: [] };

export function languageHints(spoken: Settings['asr']['spoken']): string[] {
  switch (spoken) {
    case 'en':
      return ['en'];
    case 'auto':
      return ['en', 'zh', 'ja', 'ko'];
    default:
      return [spoken, 'en'];
  }
}

export interface OptionsInput {
  readonly settings: Settings;
  readonly capabilities: Capabilities;
  readonly scope: RecognitionScope;
  /** The provider translates into this target; null when it does not. */
  readonly providerTarget: string | null;
  /** Term hints apply: always in service mode, else `asr.keyterms`. */
  readonly termHints: boolean;
  readonly onContext?: (report: ContextReport) => void;
}

export function wantsSpeakers(settings: Settings, capabilities: Capabilities): boolean {
  return settings.live.speakers && capabilities.speakerDiarization;
}

export function buildConnectOptions({ settings, capabilities, scope, providerTarget, termHints, onContext }: OptionsInput): ConnectOptions {
  const hints = termHints && capabilities.keyterms;
  const keyterms = hints ? (scope.keyterms.length > 0 ? scope.keyterms : scope.glossary.map((entry) => entry.source)).slice(0, MAX_KEYTERMS) : [];
  const topic = [scope.title ?? '', scope.topic].map((part) => part.trim()).filter((part) => part !== '').join(' · ').slice(0, MAX_TOPIC_CHARS);
  const translationTerms = hints && settings.translate.target === 'zh' ? scope.glossary : [];
  const withContext = topic !== '' || keyterms.length > 0 || translationTerms.length > 0;
  return {
    language: 'en',
    languageHints: languageHints(settings.asr.spoken),
    sampleRate: SAMPLE_RATE,
    speakers: wantsSpeakers(settings, capabilities),
    ...(providerTarget === null ? {} : { targetLanguage: providerTarget }),
    ...(withContext ? { context: { topic, translationTerms }, ...(keyterms.length > 0 ? { keyterms } : {}) } : {}),
    ...(onContext === undefined ? {} : { onContext }),
  };
}
