import { describe, expect, it } from 'vitest';
import { HostError } from '../bridge/errors';
import { VaultError, type VaultErrorCode } from './vaultError';

describe('VaultError', () => {
  it.each<[unknown, VaultErrorCode]>([
    [new HostError('vault.not_writable: read-only file system', 400, null), 'not_writable'],
    [new HostError('vault.is_root', 400, null), 'is_root'],
    [new HostError('vault.is_rooted', 400, null), 'unknown'],
    [new HostError('lecture.bad_vault', 400, null), 'unknown'],
    [new TypeError('Failed to fetch'), 'unknown'],
    ['vault.create_failed', 'create_failed'],
  ])('%s is %s', (failure, code) => {
    const error = VaultError.from(failure);
    expect(error).toBeInstanceOf(VaultError);
    expect(error.code).toBe(code);
    expect(error.cause).toBe(failure);
  });

  it('keeps the host text for the log and is not wrapped twice', () => {
    const error = VaultError.from(new HostError('vault.not_writable: EROFS', 400, null));
    expect(error.message).toBe('vault.not_writable: EROFS');
    expect(VaultError.from(error)).toBe(error);
  });
});
