// Failures a user can meet carry a code from their area's fixed set; the area maps
// each code to its own text. Areas derive their own class (the recognition, language
// model and gateway errors, the host's refusals, vault folder errors), so a catch can
// tell whose failure it holds and a switch over the codes stays exhaustive.

export interface AppErrorOptions {
  /** The text for logs; the code when left out. */
  readonly message?: string;
  /** Whether trying the same thing again may succeed. */
  readonly retryable?: boolean;
  readonly cause?: unknown;
}

export abstract class AppError<Code extends string = string> extends Error {
  readonly code: Code;
  readonly retryable: boolean;

  protected constructor(code: Code, options: AppErrorOptions = {}) {
    super(options.message ?? code, Object.hasOwn(options, 'cause') ? { cause: options.cause } : undefined);
    this.code = code;
    this.retryable = options.retryable ?? false;
  }
}

