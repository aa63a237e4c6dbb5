import type { ConnectOptions, KeytermLimits } from '../../adapter';
import { selectKeyterms } from '../../keyterms';

// OpenAI's transcription models take hints in different forms: the newest take a
// keyword list beside a free-text prompt, Whisper reads its prompt as a word list,
// the realtime Whisper and the diarizing model take none, and the others read a
// prompt as text. The same rules serve OpenAI-compatible upload endpoints, which
// have no keyword list, so there the keyword models get the terms in the prompt.

type HintForm = 'keywords' | 'none' | 'wordList' | 'text';

export interface TranscriptionHints {
  readonly prompt?: string;
  readonly keywords?: readonly string[];
}

const KEYWORD_LIMITS: KeytermLimits = { maxTerms: 100, maxChars: 100, forbidden: '<>\n\r' };
/** Prompts hold at most 200 tokens of terms; every term costs at least one, so the count never binds first. */
const PROMPT_TERM_LIMITS: KeytermLimits = { maxTerms: 200, maxTokens: 200 };
const CONTEXT_MAX_CHARS = 800;

function hintForm(model: string): HintForm {
  if (model.includes('realtime-whisper') || model.includes('diarize')) return 'none';
  if (model.startsWith('gpt-live') || model.startsWith('gpt-transcribe')) return 'keywords';
  if (model.startsWith('whisper')) return 'wordList';
  return 'text';
}

/** The key-term limits of a model in a realtime session, or null when it takes no terms. */
export function realtimeKeytermLimits(model: string): KeytermLimits | null {
  const form = hintForm(model);
  if (form === 'none') return null;
  return form === 'keywords' ? KEYWORD_LIMITS : PROMPT_TERM_LIMITS;
}

/** The key-term limits of a model behind an upload endpoint, or null when it takes no terms. */
export function uploadKeytermLimits(model: string): KeytermLimits | null {
  return hintForm(model) === 'none' ? null : PROMPT_TERM_LIMITS;
}

export function realtimeHints(model: string, options: ConnectOptions): TranscriptionHints {
  const form = hintForm(model);
  if (form !== 'keywords') return promptHints(form, options);
  const keywords = selectKeyterms(options.keyterms ?? [], KEYWORD_LIMITS).terms;
  const context = contextText(options);
  return { ...(keywords.length > 0 ? { keywords } : {}), ...(context === '' ? {} : { prompt: context }) };
}

export function uploadHints(model: string, options: ConnectOptions): TranscriptionHints {
  const form = hintForm(model);
  return promptHints(form === 'keywords' ? 'text' : form, options);
}

function promptHints(form: Exclude<HintForm, 'keywords'>, options: ConnectOptions): TranscriptionHints {
  if (form === 'none') return {};
  const terms = selectKeyterms(options.keyterms ?? [], PROMPT_TERM_LIMITS).terms;
  const prompt = form === 'wordList' ? terms.join(', ') : textPrompt(contextText(options), terms);
  return prompt === '' ? {} : { prompt };
}

/** The lecture's domain and topic as one short text. */
function contextText(options: ConnectOptions): string {
  const { domain, topic } = options.context ?? {};
  const text = [domain, topic]
    .map((part) => part?.trim() ?? '')
    .filter((part) => part !== '')
    .join('. ');
  return [...text].slice(0, CONTEXT_MAX_CHARS).join('');
}

function textPrompt(context: string, terms: readonly string[]): string {
  // A context that already ends a sentence gets no second full stop.
  const sentence = context === '' || /[.!?。！？]$/u.test(context) ? context : `${context}.`;
  if (terms.length === 0) return sentence;
  const list = `Terms: ${terms.join(', ')}`;
  return sentence === '' ? list : `${sentence} ${list}`;
}
