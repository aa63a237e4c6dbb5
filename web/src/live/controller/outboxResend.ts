import { GatewayError, type GatewayClient, type UsageReport } from '../../gateway';
import type { OutboxEntry, UsageOutbox } from './usageOutbox';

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
    try {
      await client.asrUsage(reportOf(entry), signal === undefined ? {} : { signal });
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

function reportOf(entry: OutboxEntry): UsageReport {
  return {
    session: entry.session,
    seq: entry.seq,
    seconds: entry.seconds,
    ...(entry.outputTokens === undefined ? {} : { outputTokens: entry.outputTokens }),
    final: entry.final,
    requestId: entry.requestId,
  };
}
