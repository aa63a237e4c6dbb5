import {
  BASE_URL,
  BASE_URL_MAX_CHARS,
  isBuiltinAsrProvider,
  isBuiltinLlmProvider,
  LLM_PROVIDER_BASE_URLS,
  LLM_PROVIDER_IDS,
  MAX_CUSTOM_PROVIDERS,
  PROVIDER_ID,
} from './catalog';
import { cutText, isObject, oneOf, trimmedText, type Raw } from './fields';
import type { CustomAsrProtocol, CustomAsrProvider, CustomLlmProvider, ModelMap } from './schema';

const NAME_MAX_CHARS = 40;
const MODEL_MAX_CHARS = 100;
const ASR_PROTOCOLS: readonly CustomAsrProtocol[] = ['openai-realtime', 'openai-file'];

/** A custom provider's base URL: trimmed, http or https, at most 300 characters. */
export function customBaseUrl(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed.length <= BASE_URL_MAX_CHARS && BASE_URL.test(trimmed) ? trimmed : null;
}

interface CommonFields {
  readonly id: string;
  readonly name: string;
  readonly baseUrl: string;
}

function commonFields(entry: Raw, isBuiltin: (id: unknown) => boolean, taken: ReadonlySet<string>): CommonFields | null {
  const { id } = entry;
  if (typeof id !== 'string' || !PROVIDER_ID.test(id) || isBuiltin(id) || taken.has(id)) return null;
  const name = trimmedText(entry['name'], 1, NAME_MAX_CHARS, null);
  const baseUrl = customBaseUrl(entry['baseUrl']);
  if (name === null || baseUrl === null) return null;
  return { id, name, baseUrl };
}

/** The first 20 valid entries of a custom-provider list; the others are dropped. */
function readList<T extends CommonFields>(
  value: unknown,
  read: (entry: Raw, taken: ReadonlySet<string>) => T | null,
): T[] {
  if (!Array.isArray(value)) return [];
  const kept: T[] = [];
  const taken = new Set<string>();
  for (const entry of value as readonly unknown[]) {
    if (kept.length >= MAX_CUSTOM_PROVIDERS) break;
    const provider = isObject(entry) ? read(entry, taken) : null;
    if (provider === null) continue;
    kept.push(provider);
    taken.add(provider.id);
  }
  return kept;
}

export function readAsrProviders(value: unknown): CustomAsrProvider[] {
  return readList(value, (entry, taken) => {
    const common = commonFields(entry, isBuiltinAsrProvider, taken);
    const protocol = oneOf<CustomAsrProtocol | ''>(entry['protocol'], ASR_PROTOCOLS, '');
    if (common === null || protocol === '') return null;
    return { ...common, protocol, model: cutText(entry['model'], MODEL_MAX_CHARS) };
  });
}

export function readLlmProviders(value: unknown): CustomLlmProvider[] {
  return readList(value, (entry, taken) => commonFields(entry, isBuiltinLlmProvider, taken));
}

/** A model name: trimmed, at most 100 characters, else the default (empty). */
export function readModel(value: unknown): string {
  return trimmedText(value, 0, MODEL_MAX_CHARS, '');
}

/** A provider → model map limited to `known` providers and non-empty model names. */
export function readModelMap(value: unknown, known: (id: string) => boolean): Record<string, string> {
  const models: Record<string, string> = {};
  if (!isObject(value)) return models;
  for (const [id, model] of Object.entries(value)) {
    if (!known(id)) continue;
    const name = trimmedText(model, 1, MODEL_MAX_CHARS, null);
    if (name !== null) models[id] = name;
  }
  return models;
}

/** `models` with the current provider's entry set to the current model, or removed when it is empty. */
export function withCurrentModel(models: ModelMap, provider: string, model: string): Record<string, string> {
  const result = { ...models };
  if (model === '') delete result[provider];
  else result[provider] = model;
  return result;
}

/** Language-model providers, built-in and custom, that a role section may name. */
export class LlmProviderSet {
  private readonly customs: CustomLlmProvider[];

  constructor(
    customs: readonly CustomLlmProvider[],
    private readonly now: () => number,
  ) {
    this.customs = [...customs];
  }

  get list(): readonly CustomLlmProvider[] {
    return this.customs;
  }

  has(id: string): boolean {
    return isBuiltinLlmProvider(id) || this.customs.some((custom) => custom.id === id);
  }

  baseUrlOf(id: string): string | null {
    if (isBuiltinLlmProvider(id)) return LLM_PROVIDER_BASE_URLS[id];
    return this.customs.find((custom) => custom.id === id)?.baseUrl ?? null;
  }

  /**
   * The provider a role section means: its id when known, else the provider with
   * its base URL (older versions stored only the address), else a new custom
   * provider for that address while there is room; null when nothing fits.
   */
  resolve(section: Raw): string | null {
    const { provider } = section;
    if (typeof provider === 'string' && this.has(provider)) return provider;
    const baseUrl = customBaseUrl(section['baseUrl']);
    if (baseUrl === null) return null;
    const wanted = comparableUrl(baseUrl);
    const builtin = LLM_PROVIDER_IDS.find((id) => comparableUrl(LLM_PROVIDER_BASE_URLS[id]) === wanted);
    if (builtin !== undefined) return builtin;
    const custom = this.customs.find((entry) => entry.baseUrl === baseUrl);
    if (custom !== undefined) return custom.id;
    return this.addFor(baseUrl);
  }

  private addFor(baseUrl: string): string | null {
    if (this.customs.length >= MAX_CUSTOM_PROVIDERS) return null;
    const name = hostName(baseUrl).slice(0, NAME_MAX_CHARS);
    const id = this.freeCustomId();
    if (name === '' || id === null) return null;
    this.customs.push({ id, name, baseUrl });
    return id;
  }

  private freeCustomId(): string | null {
    const free = (id: string) => !this.has(id);
    if (free('custom')) return 'custom';
    for (let n = 2; n <= 99; n += 1) {
      if (free(`custom-${n}`)) return `custom-${n}`;
    }
    const stamped = `custom-${this.now()}`;
    return free(stamped) ? stamped : null;
  }
}

function comparableUrl(url: string): string {
  return url.trim().replace(/\/+$/, '').toLowerCase();
}

function hostName(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}
