import { HostError } from '../../bridge/errors';
import type { LecturesGroup } from '../../bridge/files';
import type { Attempt, Attempts } from './attempts';
import { LECTURE_FILE, lectureJson } from './lectureJson';
import { recordFields, type LectureRecord } from './lectureRecord';
import { EVENTS_FILE, SENTENCES_FILE, type LineFile } from './rows';
import { buildTranscript, TRANSCRIPT_FILE, type TranscriptTexts } from './transcript';

// The writes of one lecture's files. Each runs on the writer's chain; none throws.

export type LectureFiles = Pick<LecturesGroup, 'open' | 'append' | 'write' | 'writeGenerated' | 'read' | 'move' | 'discard'>;

export interface FileWriteDeps {
  readonly lectures: LectureFiles;
  readonly attempts: Attempts;
  readonly texts: TranscriptTexts;
}

export function createFileWrites({ lectures, attempts, texts }: FileWriteDeps) {
  const { attempt } = attempts;

  /** Appends the file's backlog and then `rows`; on anything but success all of them stay in the backlog. */
  async function append(record: LectureRecord, file: LineFile, rows: readonly string[]): Promise<Attempt> {
    if (record.failed || record.retired) return 'failed';
    const all = [...record.backlog[file], ...rows];
    record.backlog[file] = all;
    const dir = record.dir;
    if (all.length === 0) return 'ok';
    if (dir === null) return 'retry';
    const outcome = await attempt(record, file, () => lectures.append(record.vault, dir, file, all.join('\n')));
    // Rows queued meanwhile were added behind these; only what was sent leaves.
    if (outcome === 'ok') record.backlog[file] = record.backlog[file].slice(all.length);
    return outcome;
  }

  async function writeTranscript(record: LectureRecord, dir: string): Promise<Attempt> {
    const content = buildTranscript(
      { title: record.title, startedAt: record.startedAt, lines: [...record.lines.values()], keyPoints: record.keyPoints },
      texts,
    );
    return attempt(record, TRANSCRIPT_FILE, async () => {
      try {
        await lectures.writeGenerated(record.vault, dir, TRANSCRIPT_FILE, content);
      } catch (failure) {
        // An older host without generated writes: the plain write is the next best.
        if (!(failure instanceof HostError && failure.unknownCommand)) throw failure;
        await lectures.write(record.vault, dir, TRANSCRIPT_FILE, content);
      }
    });
  }

  function writeRecord(record: LectureRecord, dir: string): Promise<Attempt> {
    return attempt(record, LECTURE_FILE, () => lectures.write(record.vault, dir, LECTURE_FILE, lectureJson(recordFields(record))));
  }

  /**
   * Brings every file of the lecture up to date: the backlogs, the transcript and the
   * record. Gives whether it all went in; the caller retries when not.
   */
  async function flush(record: LectureRecord): Promise<boolean> {
    record.dirty = false;
    let complete = true;
    for (const file of [SENTENCES_FILE, EVENTS_FILE] as const) {
      if (record.backlog[file].length > 0 && (await append(record, file, [])) !== 'ok') complete = false;
    }
    const dir = record.dir;
    if (record.failed || dir === null) return false;
    if ((await writeTranscript(record, dir)) !== 'ok') complete = false;
    if (record.failed) return false;
    if ((await writeRecord(record, dir)) !== 'ok') complete = false;
    return complete && !record.failed;
  }

  return { append, flush, writeRecord };
}

export type FileWrites = ReturnType<typeof createFileWrites>;
