/**
 * Marks the end of a switch that handles every member of a union: when a member is
 * added, the call no longer type-checks, so every such switch is found by the compiler.
 * Reaching it at run time means a value came from outside the types (a stored file, the host).
 */
export function assertNever(value: never, what = 'value'): never {
  throw new Error(`unexpected ${what}: ${JSON.stringify(value)}`);
}
