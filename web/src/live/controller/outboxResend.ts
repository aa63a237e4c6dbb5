import { GatewayError, type GatewayClient } from '../../gateway';
import type { UsageOutbox } from './usageOutbox';

// Reports of earlier sessions that never reached the gateway are sent again, under
// their own request ids so the gateway counts each once. Called before a new
// session writes any report of its own.

/** Answers that will never change for this report: it is dropped. */
const HOPELESS = new Set(['protocol', 'request.too_large']);

export async function resendOutbox(
  client: Pick<GatewayClient, 'asrUsage'>,
  outbox: UsageOutbox,
  signal?: AbortSignal,
): Promise<void> {
  for (const entry of await outbox.pending()) {
    const { t: _made, ...report } = entry;
    try {
      await client.asrUsage(report, signal === undefined ? {} : { signal });
    } catch (failure) {
      if (failure instanceof GatewayError && HOPELESS.has(failure.code)) {
        await outbox.remove(entry.session, entry.seq);
        continue;
      }
      return;
    }
    await outbox.remove(entry.session, entry.seq);
  }
}
