// DashScope's realtime recognition as its public documentation describes it: the
// key in the "Authorization" header of the handshake, a run-task request answered
// by task-started, binary PCM at no more than real time, result-generated events,
// finish-task answered by task-finished. A handshake without the key is refused.
import { paceCheck, type PaceCheck } from './pacing.js';
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type WsFake } from './wsFake.js';

export const DASHSCOPE_PATH = '/api-ws/v1/inference';
/** 100 ms of 16 kHz 16-bit audio. */
const CHUNK_BYTES = 3200;

export interface DashscopeFakeOptions {
  readonly keys: readonly string[];
  /** How run-task is answered: started (default), a task-failed with this code, or nothing. */
  readonly onRunTask?: { readonly failWith: string } | 'silent';
  /** Answer finish-task with task-finished and a close (default true). */
  readonly finishOnEnd?: boolean;
}

interface TaskState {
  taskId: string | null;
  started: boolean;
  readonly pace: PaceCheck;
}

export function startDashscopeFake(options: DashscopeFakeOptions): Promise<WsFake> {
  const tasks = new WeakMap<FakeConnection, TaskState>();
  const task = (connection: FakeConnection) => {
    if (!tasks.has(connection)) tasks.set(connection, { taskId: null, started: false, pace: paceCheck() });
    return tasks.get(connection)!;
  };
  return startWsFake({
    verify: ({ path, headers }) => {
      if (path !== DASHSCOPE_PATH) return { accept: false, status: 404 };
      const match = /^bearer (.+)$/i.exec(headers.authorization ?? '');
      return match !== null && options.keys.includes(match[1]!) ? { accept: true } : { accept: false, status: 401 };
    },
    onText: (connection, text) => {
      const message = jsonObject(text);
      const header = message?.['header'] as Record<string, unknown> | undefined;
      const state = task(connection);
      if (header?.['action'] === 'run-task') runTask(connection, state, message!, options);
      else if (header?.['action'] === 'finish-task') {
        if (header['task_id'] !== state.taskId) connection.violations.push('finish-task names another task');
        if (options.finishOnEnd ?? true) {
          connection.sendJson(dashscopeEvent(state.taskId ?? '', 'task-finished'));
          connection.close(1000);
        }
      } else connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
    },
    checkBinary: (connection, data) => {
      const state = task(connection);
      if (!state.started) return 'audio before task-started';
      if (data.length > CHUNK_BYTES) return `chunk of ${data.length} bytes is longer than 100 ms`;
      return pcmViolation(data) ?? state.pace(data.length);
    },
  });
}

function runTask(connection: FakeConnection, state: TaskState, message: Record<string, unknown>, options: DashscopeFakeOptions): void {
  const header = message['header'] as Record<string, unknown>;
  const payload = (message['payload'] ?? {}) as Record<string, unknown>;
  const parameters = (payload['parameters'] ?? {}) as Record<string, unknown>;
  const taskId = typeof header['task_id'] === 'string' ? header['task_id'] : '';
  if (!/^[0-9a-f]{32}$/.test(taskId)) connection.violations.push('task_id is not 32 hex digits');
  if (header['streaming'] !== 'duplex') connection.violations.push('streaming is not duplex');
  for (const [name, value] of Object.entries({ task_group: 'audio', task: 'asr', function: 'recognition' })) {
    if (payload[name] !== value) connection.violations.push(`payload ${name} is not ${value}`);
  }
  if (typeof payload['model'] !== 'string') connection.violations.push('no model');
  if (parameters['format'] !== 'pcm' || typeof parameters['sample_rate'] !== 'number') connection.violations.push('audio is not described as pcm with a rate');
  if (JSON.stringify(payload['input']) !== '{}') connection.violations.push('input is not {}');
  state.taskId = taskId;
  if (options.onRunTask === 'silent') return;
  if (options.onRunTask !== undefined) {
    connection.sendJson({ header: { task_id: taskId, event: 'task-failed', error_code: options.onRunTask.failWith, error_message: 'refused', attributes: {} }, payload: {} });
    connection.close(1000);
    return;
  }
  state.started = true;
  connection.sendJson(dashscopeEvent(taskId, 'task-started'));
}

export function dashscopeEvent(taskId: string, event: string, payload: Record<string, unknown> = {}): Record<string, unknown> {
  return { header: { task_id: taskId, event, attributes: {} }, payload };
}

/** A result-generated event as DashScope sends it; times in milliseconds. */
export function dashscopeResult(fields: {
  readonly begin: number;
  readonly end: number | null;
  readonly text: string;
  readonly sentenceEnd: boolean;
  readonly words?: ReadonlyArray<{ readonly text: string; readonly begin: number; readonly end: number; readonly punctuation?: string }>;
  readonly heartbeat?: boolean;
}): Record<string, unknown> {
  return dashscopeEvent('fake', 'result-generated', {
    output: {
      sentence: {
        begin_time: fields.begin,
        end_time: fields.end,
        text: fields.text,
        heartbeat: fields.heartbeat ?? false,
        sentence_end: fields.sentenceEnd,
        sentence_id: 1,
        words: (fields.words ?? []).map((word) => ({ begin_time: word.begin, end_time: word.end, text: word.text, punctuation: word.punctuation ?? '' })),
      },
    },
    ...(fields.sentenceEnd ? { usage: { duration: 1 } } : {}),
  });
}
