import type { ConnectOptions, RecognitionContext } from '../../adapter';
import { selectKeyterms } from '../../keyterms';

// The session set-up Gladia takes before it hands out a socket address.

const DEFAULT_MODEL = 'solaria-1';
export const GLADIA_KEYTERM_LIMITS = { maxTerms: 100, maxChars: 100 } as const;
const CONTEXT_MAX_CHARS = 2000;
const GLOSSARY_HEADING = 'Glossary (use these Chinese translations):';

export function gladiaSetup(options: ConnectOptions): Record<string, unknown> {
  const vocabulary = selectKeyterms(options.keyterms ?? [], GLADIA_KEYTERM_LIMITS).terms;
  const context = options.context === undefined ? '' : contextText(options.context);
  const target = options.targetLanguage;
  return {
    encoding: 'wav/pcm',
    sample_rate: options.sampleRate,
    bit_depth: 16,
    channels: 1,
    model: options.model ?? DEFAULT_MODEL,
    language_config: { languages: [options.language], code_switching: false },
    endpointing: 0.7,
    maximum_duration_without_endpointing: 15,
    realtime_processing: {
      ...(vocabulary.length > 0 ? { custom_vocabulary: true, custom_vocabulary_config: { vocabulary } } : {}),
      ...(target === undefined
        ? {}
        : {
            translation: true,
            translation_config: {
              target_languages: [target],
              model: 'enhanced',
              match_original_utterances: true,
              ...(context === '' ? {} : { context_adaptation: true, context }),
            },
          }),
    },
    messages_config: {
      receive_partial_transcripts: true,
      receive_final_transcripts: true,
      receive_speech_events: false,
      receive_pre_processing_events: false,
      receive_realtime_processing_events: true,
      receive_post_processing_events: false,
      receive_acknowledgments: false,
      receive_errors: true,
      receive_lifecycle_events: true,
    },
    ...options.extra,
  };
}

/** Domain and topic, then as many glossary lines as fit in the limit. */
export function contextText(context: RecognitionContext): string {
  let text = [context.domain ?? '', context.topic].map((part) => part.trim()).filter((part) => part !== '').join(' — ').slice(0, CONTEXT_MAX_CHARS);
  const lines = context.translationTerms.map((term) => `${term.source} = ${term.target}`);
  const heading = text === '' ? GLOSSARY_HEADING : `${text}\n${GLOSSARY_HEADING}`;
  let withGlossary = heading;
  for (const line of lines) {
    const next = `${withGlossary}\n${line}`;
    if (next.length > CONTEXT_MAX_CHARS) break;
    withGlossary = next;
  }
  if (withGlossary !== heading) text = withGlossary;
  return text;
}
