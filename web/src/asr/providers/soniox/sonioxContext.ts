import type { ConnectOptions, TranslationTerm } from '../../adapter';
import { estimateTokens, selectKeyterms } from '../../keyterms';

// Soniox takes a context (domain and topic, translation pairs, terms) within a
// token limit. The budget stays well inside it, since the service counts tokens
// its own way; the general entries come first, then pairs, then terms.

export const CONTEXT_LIMIT_TOKENS = 8000;
export const CONTEXT_BUDGET_TOKENS = 6000;
const GENERAL_BUDGET_TOKENS = 1500;
/** What is left for pairs and terms, before the general list's cost. */
const LISTS_BUDGET_TOKENS = 5936;
const MAX_VALUE_CHARS = 6000;
export const SONIOX_MAX_TERMS = 100;

interface GeneralEntry {
  readonly key: 'domain' | 'topic';
  readonly value: string;
}

export interface SonioxContext {
  readonly general?: readonly GeneralEntry[];
  readonly translation_terms?: readonly TranslationTerm[];
  readonly terms?: readonly string[];
}

export interface BuiltContext {
  readonly context: SonioxContext;
  readonly termsOffered: number;
  readonly termsSent: number;
  readonly translationTermsOffered: number;
  readonly translationTermsSent: number;
  readonly generalChars: number;
  /** Estimated cost of the whole context; 0 when it is empty. */
  readonly tokens: number;
}

/** The larger of the token estimate of a value's JSON and three quarters of its length. */
export function valueCost(value: unknown): number {
  const json = JSON.stringify(value);
  return Math.max(estimateTokens(json), 0.75 * json.length);
}

export function buildSonioxContext(options: ConnectOptions): BuiltContext {
  const general = generalEntries(options);
  let remaining = LISTS_BUDGET_TOKENS - (general.length === 0 ? 0 : valueCost(general));
  const offeredPairs = options.targetLanguage === undefined ? [] : (options.context?.translationTerms ?? []);
  const pairs: TranslationTerm[] = [];
  let pairsCost = 0;
  for (const pair of offeredPairs) {
    const cost = valueCost({ source: pair.source, target: pair.target });
    if (pairsCost + cost > remaining / 2) continue;
    pairs.push({ source: pair.source, target: pair.target });
    pairsCost += cost;
  }
  remaining -= pairsCost;
  const offeredTerms = selectKeyterms(options.keyterms ?? [], { maxTerms: SONIOX_MAX_TERMS }).terms;
  const terms: string[] = [];
  for (const term of offeredTerms) {
    const cost = valueCost(term) + 1;
    if (cost > remaining) continue;
    terms.push(term);
    remaining -= cost;
  }
  const context: SonioxContext = {
    ...(general.length === 0 ? {} : { general }),
    ...(pairs.length === 0 ? {} : { translation_terms: pairs }),
    ...(terms.length === 0 ? {} : { terms }),
  };
  const empty = Object.keys(context).length === 0;
  return {
    context,
    termsOffered: options.keyterms?.length ?? 0,
    termsSent: terms.length,
    translationTermsOffered: offeredPairs.length,
    translationTermsSent: pairs.length,
    generalChars: general.reduce((sum, entry) => sum + entry.value.length, 0),
    tokens: empty ? 0 : Math.ceil(valueCost(context)),
  };
}

function generalEntries(options: ConnectOptions): GeneralEntry[] {
  const entries: GeneralEntry[] = [];
  let budget = GENERAL_BUDGET_TOKENS;
  for (const key of ['domain', 'topic'] as const) {
    const value = (options.context?.[key] ?? '').trim();
    if (value === '') continue;
    const entry = { key, value: fitValue(key, value, budget) };
    if (entry.value === '') continue;
    entries.push(entry);
    budget -= valueCost(entry);
  }
  return entries;
}

/** The longest prefix (at most 6000 characters) whose entry fits `budget`, by binary search. */
function fitValue(key: GeneralEntry['key'], value: string, budget: number): string {
  const fits = (length: number) => valueCost({ key, value: value.slice(0, length) }) <= budget;
  let low = 0;
  let high = Math.min(value.length, MAX_VALUE_CHARS);
  if (fits(high)) return value.slice(0, high);
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (fits(middle)) low = middle;
    else high = middle - 1;
  }
  return value.slice(0, low).trim();
}
