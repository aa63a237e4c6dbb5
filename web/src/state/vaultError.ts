import { AppError, type AppErrorOptions } from '../base/appError';
import { matchCode, messageOf } from '../bridge/errors';

/** The vault folder conditions the host reports and the interface has a text for. */
export const VAULT_ERROR_CODES = [
  'not_absolute',
  'is_root',
  'not_a_directory',
  'not_writable',
  'create_failed',
  'no_documents_dir',
] as const;

/** A known condition, or `unknown` for anything else ("Couldn't access this folder"). */
export type VaultErrorCode = (typeof VAULT_ERROR_CODES)[number] | 'unknown';

/** A folder that cannot serve as the vault: picking, preparing or suggesting one failed. */
export class VaultError extends AppError<VaultErrorCode> {
  override readonly name = 'VaultError';

  private constructor(code: VaultErrorCode, options: AppErrorOptions) {
    super(code, options);
  }

  /** The vault error a failed host call stands for. */
  static from(failure: unknown): VaultError {
    if (failure instanceof VaultError) return failure;
    const message = messageOf(failure);
    return new VaultError(matchCode(message, 'vault', VAULT_ERROR_CODES) ?? 'unknown', { message, cause: failure });
  }
}
