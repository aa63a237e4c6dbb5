import { protocolError, type AsrError } from './asrError';
import type { JsonObject } from './socket/socketConnection';

// Field checks shared by the message readers: a provider's message is read only
// after each field it relies on has the documented type, and the first field that
// does not fails the connection with "protocol" naming the provider and field.

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface FieldReader {
  /** The error for a malformed field. */
  bad(field: string): AsrError;
  object(value: unknown, field: string): JsonObject;
  list(value: unknown, field: string): readonly unknown[];
  text(value: unknown, field: string): string;
  /** A finite number of at least zero. */
  time(value: unknown, field: string): number;
  /** A whole number (any sign). */
  integer(value: unknown, field: string): number;
  /** Absent is false. */
  flag(value: unknown, field: string): boolean;
}

export function fieldReader(provider: string): FieldReader {
  const bad = (field: string) => protocolError(`${provider} ${field}`);
  return {
    bad,
    object(value, field) {
      if (!isObject(value)) throw bad(field);
      return value;
    },
    list(value, field) {
      if (!Array.isArray(value)) throw bad(field);
      return value as unknown[];
    },
    text(value, field) {
      if (typeof value !== 'string') throw bad(field);
      return value;
    },
    time(value, field) {
      if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw bad(field);
      return value;
    },
    integer(value, field) {
      if (!Number.isSafeInteger(value)) throw bad(field);
      return value as number;
    },
    flag(value, field) {
      if (value === undefined) return false;
      if (typeof value !== 'boolean') throw bad(field);
      return value;
    },
  };
}
