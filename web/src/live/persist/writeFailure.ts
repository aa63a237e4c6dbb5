import { failureCode, failureHasCode } from '../../bridge/errors';

// How a failed write of a lecture file is taken: "lecture.busy" means another
// program holds the file, so the write waits and is tried again; anything else ends
// saving for that lecture, under one of the codes the error reporter knows.

export const BUSY = 'lecture.busy';
export const AUDIO_FAILED = 'lecture.audio_failed';
export const WRITE_FAILED = 'lecture.write_failed';
export const BAD_PATH = 'lecture.bad_path';

const KNOWN_CONDITIONS = ['bad_vault', 'bad_path', 'bad_file', 'too_large', 'create_failed', 'write_failed', 'moved'];

export type WriteFailure = { readonly kind: 'busy' } | { readonly kind: 'failed'; readonly code: string };

export function classifyFailure(failure: unknown): WriteFailure {
  if (failureHasCode(failure, BUSY)) return { kind: 'busy' };
  const code = failureCode(failure);
  const known = KNOWN_CONDITIONS.some((condition) => code === `lecture.${condition}`);
  return { kind: 'failed', code: known ? code : 'lecture.unknown' };
}
