import type { LecturesGroup } from '../../bridge/files';
import { failureCode } from '../../bridge/errors';
import { loadLecture } from './loadLecture';
import { ok, refused, type Result } from './result';
import { buildTranscript, TRANSCRIPT_FILE } from './transcript';
import type { WriterTexts } from './writerDeps';

export interface RepairOptions {
  readonly now: number;
  readonly texts: WriterTexts;
}

/**
 * Rebuilds `transcript.md` from the line files. The generated write leaves a
 * transcript the user edited alone and writes nothing when the text is the same.
 */
export async function repairTranscript(
  lectures: Pick<LecturesGroup, 'read' | 'writeGenerated'>,
  vault: string,
  dir: string,
  options: RepairOptions,
): Promise<Result<string>> {
  const loaded = await loadLecture(lectures, vault, dir, { now: options.now, gapText: options.texts.gapText });
  if (!loaded.ok) return loaded;
  try {
    return ok(await lectures.writeGenerated(vault, dir, TRANSCRIPT_FILE, buildTranscript(loaded.value, options.texts)));
  } catch (failure) {
    return refused(failureCode(failure));
  }
}
