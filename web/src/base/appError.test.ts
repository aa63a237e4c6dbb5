import { describe, expect, it } from 'vitest';
import { AppError, type AppErrorOptions } from './appError';
import { assertNever } from './assertNever';

type ProbeCode = 'auth' | 'network';

class ProbeError extends AppError<ProbeCode> {
  override readonly name = 'ProbeError';
  constructor(code: ProbeCode, options?: AppErrorOptions) {
    super(code, options);
  }
}

describe('AppError', () => {
  it.each<{ name: string; options: AppErrorOptions | undefined; message: string; retryable: boolean; hasCause: boolean }>([
    { name: 'defaults', options: undefined, message: 'auth', retryable: false, hasCause: false },
    { name: 'all options', options: { message: 'auth: 401', retryable: true, cause: 'raw' }, message: 'auth: 401', retryable: true, hasCause: true },
  ])('$name', ({ options, message, retryable, hasCause }) => {
    const error = new ProbeError('auth', options);
    expect(error).toBeInstanceOf(Error);
    expect(error).toBeInstanceOf(AppError);
    expect({ code: error.code, message: error.message, retryable: error.retryable, name: error.name }).toEqual({
      code: 'auth',
      message,
      retryable,
      name: 'ProbeError',
    });
    expect(Object.hasOwn(error, 'cause')).toBe(hasCause);
  });
});

describe('assertNever', () => {
  it('reports a value that escaped the types', () => {
    const fromOutside = 'timeout' as unknown as never;
    expect(() => assertNever(fromOutside, 'probe code')).toThrow('unexpected probe code: "timeout"');
  });
});
