import { fakeHost, refuse, type FakeHost } from '../../../bridge/testing/fakeHost';

// A vault held in memory behind a fake host that answers the lecture commands with
// the host's argument names, results and error codes, so the writer runs through
// the real bridge groups. Faults are set per file: a held file answers
// "lecture.busy", a full disk "lecture.write_failed: no space left on device".

export interface MemoryVault {
  readonly host: FakeHost;
  readonly vault: string;
  /** The files of a lecture directory; undefined when it does not exist. */
  files(dir: string): Map<string, string> | undefined;
  file(dir: string, name: string): string | undefined;
  dirs(): string[];
  /** Makes writes of `name` (any directory) fail with `error` until cleared with null. */
  fault(name: string, error: string | null): void;
  removeDir(dir: string): void;
  /** Sets a file as a crash would have left it. */
  put(dir: string, name: string, content: string): void;
  /** The next `lecture_recover` answers these records. */
  recoverAnswer(records: unknown[]): void;
}

export const VAULT = '/vault';

export function memoryVault(): MemoryVault {
  const dirs = new Map<string, Map<string, string>>();
  const faults = new Map<string, string>();
  let recovered: unknown[] = [];

  const lecture = (args: Record<string, unknown>) => {
    const files = dirs.get(String(args['dir']));
    if (files === undefined) refuse('lecture.moved');
    const name = String(args['file']);
    const fault = faults.get(name);
    return { files, name, fault };
  };

  const host = fakeHost({
    lecture_open(args) {
      const base = String(args['folder']);
      for (let n = 1; n <= 99; n += 1) {
        const dir = `.vorn/recordings/${n === 1 ? base : `${base} ${n}`}`;
        if (dirs.has(dir)) continue;
        dirs.set(dir, new Map());
        return dir;
      }
      return refuse('lecture.create_failed: exists');
    },
    lecture_append(args) {
      const { files, name, fault } = lecture(args);
      if (fault !== undefined) refuse(fault);
      const old = files.get(name) ?? '';
      const joint = old !== '' && !old.endsWith('\n') ? '\n' : '';
      files.set(name, `${old}${joint}${String(args['line']).replace(/[\r\n]+$/, '')}\n`);
      return null;
    },
    lecture_write(args) {
      const { files, name, fault } = lecture(args);
      if (fault !== undefined) refuse(fault);
      files.set(name, String(args['content']));
      return null;
    },
    lecture_write_generated(args) {
      const { files, name, fault } = lecture(args);
      if (fault !== undefined) refuse(fault);
      files.set(name, String(args['content']));
      return name;
    },
    lecture_read(args) {
      const { files, name, fault } = lecture(args);
      if (fault !== undefined) refuse(fault);
      return files.get(name) ?? null;
    },
    lecture_move(args) {
      const dir = String(args['dir']);
      const files = dirs.get(dir);
      if (files === undefined) refuse('lecture.moved');
      const folder = typeof args['folder'] === 'string' ? args['folder'] : '.vorn/recordings';
      const moved = `${folder}/${dir.split('/').at(-1) ?? ''}`;
      dirs.delete(dir);
      dirs.set(moved, files);
      return moved;
    },
    lecture_discard(args) {
      const dir = String(args['dir']);
      const files = dirs.get(dir);
      if (files === undefined) refuse('lecture.moved');
      const empty = [...files.keys()].every((name) => name === 'lecture.json');
      if (empty) dirs.delete(dir);
      return empty;
    },
    lecture_recover() {
      const answer = recovered;
      recovered = [];
      return answer;
    },
  });

  return {
    host,
    vault: VAULT,
    files: (dir) => dirs.get(dir),
    file: (dir, name) => dirs.get(dir)?.get(name),
    dirs: () => [...dirs.keys()],
    fault(name, error) {
      if (error === null) faults.delete(name);
      else faults.set(name, error);
    },
    removeDir: (dir) => void dirs.delete(dir),
    put(dir, name, content) {
      const files = dirs.get(dir) ?? new Map<string, string>();
      files.set(name, content);
      dirs.set(dir, files);
    },
    recoverAnswer(records) {
      recovered = records;
    },
  };
}
