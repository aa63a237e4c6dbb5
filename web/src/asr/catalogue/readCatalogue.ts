import { PROVIDER_ID } from '../../state/settings';
import { BUILTIN_MODEL_DEFAULTS, type ModelDefaults } from './modelDefaults';

// A published catalogue comes from outside and is never trusted: each field is
// checked with limits, and whatever survives is laid over the built-in record.

export interface CatalogueUpdate {
  readonly version?: string;
  readonly asr: Readonly<Record<string, string>>;
  readonly asrModels: Readonly<Record<string, readonly string[]>>;
  readonly llmModels: Readonly<Record<string, readonly string[]>>;
}

const MAX_KEYS_READ = 60;
const MAX_LIST = 20;
const MAX_VERSION_CHARS = 40;
const MODEL_NAME = /^[\x21-\x7e]{1,100}$/;

/** The valid parts of a published catalogue, or null when nothing usable is left. */
export function readCatalogue(value: unknown): CatalogueUpdate | null {
  if (!isRecord(value)) return null;
  const update: CatalogueUpdate = {
    ...(typeof value['version'] === 'string' ? { version: value['version'].slice(0, MAX_VERSION_CHARS) } : {}),
    asr: readMap(value['asr'], (model) => (isModelName(model) ? model : null)),
    asrModels: readMap(value['asrModels'], readList),
    llmModels: readMap(value['llmModels'], readList),
  };
  const empty = [update.asr, update.asrModels, update.llmModels].every((map) => Object.keys(map).length === 0);
  return empty ? null : update;
}

/** Each map of the update key by key over the built-in record; the version replaced when given. */
export function mergeCatalogue(update: CatalogueUpdate | null, base: ModelDefaults = BUILTIN_MODEL_DEFAULTS): ModelDefaults {
  if (update === null) return base;
  return {
    version: update.version ?? base.version,
    asr: { ...base.asr, ...update.asr },
    asrModels: { ...base.asrModels, ...update.asrModels },
    llmModels: { ...base.llmModels, ...update.llmModels },
  };
}

function readMap<T>(value: unknown, read: (entry: unknown) => T | null): Record<string, T> {
  const map: Record<string, T> = {};
  if (!isRecord(value)) return map;
  for (const [key, entry] of Object.entries(value).slice(0, MAX_KEYS_READ)) {
    const kept = PROVIDER_ID.test(key) ? read(entry) : null;
    if (kept !== null) map[key] = kept;
  }
  return map;
}

function readList(value: unknown): readonly string[] | null {
  if (!Array.isArray(value)) return null;
  const names = [...new Set((value as unknown[]).filter(isModelName))].slice(0, MAX_LIST);
  return names.length === 0 ? null : names;
}

function isModelName(value: unknown): value is string {
  return typeof value === 'string' && MODEL_NAME.test(value);
}

function isRecord(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
