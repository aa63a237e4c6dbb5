import type { Log } from '../bridge/events';
import type { SecretsGroup } from '../bridge/platform';

// The install id names this installation to the gateway. It is kept in the
// credential store, not in settings, and never written to a log.

export const INSTALL_SECRET_ID = 'vorn:official:install';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/**
 * Gives the stored install id, creating and storing one when it is missing or
 * malformed. When the store cannot be read, a fresh id serves this session and
 * nothing is written, so a stored id is never replaced because of a passing failure.
 */
export function createInstallId(
  secrets: Pick<SecretsGroup, 'get' | 'set'>,
  log: Log,
  newId: () => string,
): () => Promise<string> {
  let pending: Promise<string> | null = null;
  const obtain = async (): Promise<string> => {
    let stored: string | null;
    try {
      stored = await secrets.get(INSTALL_SECRET_ID);
    } catch {
      return newId();
    }
    if (stored !== null && UUID.test(stored)) return stored;
    const created = newId();
    try {
      await secrets.set(INSTALL_SECRET_ID, created);
    } catch {
      log('warn', 'official.install_id_save_failed');
    }
    return created;
  };
  return () => (pending ??= obtain());
}
