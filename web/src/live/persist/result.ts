/** An outcome that can fail with an error code ("lecture.bad_file"). */
export type Result<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly code: string };

export const ok = <T>(value: T): Result<T> => ({ ok: true, value });
export const refused = <T>(code: string): Result<T> => ({ ok: false, code });
