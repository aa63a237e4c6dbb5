import { AppError } from '../base/appError';

// Host failures cross the bridge as one string: an error code ("lecture.busy"),
// optionally followed by ":" and a detail. Anything else is the shell's own message.

/** The shell refused to run the command for this page. */
export const IPC_DENIED = 'ipc.denied';
/** The call failed without a code: a shell message, a lost connection. */
export const IPC_FAILED = 'ipc.failed';

const LEADING_CODE = /^[a-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+/;
const NOT_ALLOWED = /\bnot\s+allowed\b/i;

const HTTP_NOT_FOUND = 404;

/**
 * A command the host refused, or that never reached it. The message is the host's
 * text exactly, so codes are still matched on it; `code` is its reduced form.
 */
export class HostError extends AppError {
  override readonly name = 'HostError';
  /** The status of the host's answer; null when none came. */
  readonly status: number | null;

  constructor(text: string, status: number | null, cause: unknown) {
    super(reduceCode(text), { message: text, cause });
    this.status = status;
  }

  /** The host has no command of that name: one older than this page. */
  get unknownCommand(): boolean {
    return this.status === HTTP_NOT_FOUND;
  }
}

/** True when `message` carries `code`, followed by nothing or by ":" and a detail. */
export function hasCode(message: string, code: string): boolean {
  if (!message.startsWith(code)) return false;
  return message.length === code.length || message.charAt(code.length) === ':';
}

/**
 * Reduces a failure message to one token for places that record a code only
 * (settings issues, telemetry). Shell refusals of a command are told apart from
 * other shell messages because they read "... not allowed ...".
 */
export function reduceCode(message: string): string {
  const code = LEADING_CODE.exec(message);
  if (code) return code[0];
  if (NOT_ALLOWED.test(message)) return IPC_DENIED;
  return IPC_FAILED;
}

/** The text of anything thrown: an Error's message, else its string form. */
export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}

/** `hasCode` for anything thrown by a platform call. */
export function failureHasCode(failure: unknown, code: string): boolean {
  return hasCode(messageOf(failure), code);
}

/** `reduceCode` for anything thrown by a platform call. */
export function failureCode(failure: unknown): string {
  return reduceCode(messageOf(failure));
}

/**
 * Which of a feature's known conditions of `area` the message carries, for
 * mapping codes to that feature's texts; null for codes it does not know.
 */
export function matchCode<C extends string>(message: string, area: string, conditions: readonly C[]): C | null {
  return conditions.find((condition) => hasCode(message, `${area}.${condition}`)) ?? null;
}
