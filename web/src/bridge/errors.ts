// Host failures cross the bridge as one string: an error code ("lecture.busy"),
// optionally followed by ":" and a detail. Anything else is the shell's own message.

const LEADING_CODE = /^[a-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+/;
const NOT_ALLOWED = /\bnot\s+allowed\b/i;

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
  if (NOT_ALLOWED.test(message)) return 'ipc.denied';
  return 'ipc.failed';
}

/** The text of anything thrown: an Error's message, else its string form. */
export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}
