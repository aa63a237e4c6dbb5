import type { LecturesGroup } from '../../bridge/files';
import { LECTURE_FILE } from './lectureJson';
import { readLecture, type ReadOptions, type SavedLecture } from './readLecture';
import { ok, refused, type Result } from './result';
import { EVENTS_FILE, SENTENCES_FILE } from './rows';
import { BUSY, classifyFailure } from './writeFailure';

/** Reads a lecture's three files from the vault and parses them ("lecture.bad_file" when unreadable). */
export async function loadLecture(
  lectures: Pick<LecturesGroup, 'read'>,
  vault: string,
  dir: string,
  options: ReadOptions,
): Promise<Result<SavedLecture>> {
  let texts: (string | null)[];
  try {
    texts = await Promise.all([LECTURE_FILE, SENTENCES_FILE, EVENTS_FILE].map((file) => lectures.read(vault, dir, file)));
  } catch (failure) {
    const judged = classifyFailure(failure);
    return refused(judged.kind === 'busy' ? BUSY : judged.code);
  }
  const [record = null, sentences = null, events = null] = texts;
  const saved = readLecture({ record, sentences, events }, options);
  return saved === null ? refused('lecture.bad_file') : ok(saved);
}
