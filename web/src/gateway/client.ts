import type { FileStartAnswer, FileState, FileStatusAnswer, HealthAnswer, RecognitionKeyAnswer, TemporaryKey, UsageAnswer } from './answers';
import { compressedJson } from './gzip';
import type { GatewayHooks, GatewayRuntime, Operation } from './operation';
import * as operations from './operations';
import type { FileStartRequest, ModelDefaultsAnswer, ProblemReport, RecognitionKeyRequest, Replay, UsageReport } from './operations';
import { runOperation } from './request';

// The gateway client: one method per operation of the vendor gateway. Every method
// takes an abort signal, rejects with a `GatewayError`, and resolves only with an
// answer that passed its checks.

export interface RequestOptions {
  readonly signal?: AbortSignal;
}

export interface UsageOptions extends RequestOptions {
  /** A shorter limit than the default, for the last report of a session. */
  readonly timeoutMs?: number;
}

export interface GatewayClient {
  health(options?: RequestOptions): Promise<HealthAnswer>;
  logout(options?: RequestOptions): Promise<void>;
  ttsKey(chars: number, options?: RequestOptions): Promise<TemporaryKey & Replay>;
  asrKey(request: RecognitionKeyRequest, options?: RequestOptions): Promise<RecognitionKeyAnswer & Replay>;
  asrUsage(report: UsageReport, options?: UsageOptions): Promise<UsageAnswer & Replay>;
  fileStart(request: FileStartRequest, options?: RequestOptions): Promise<FileStartAnswer>;
  /** Gives the offset the next chunk continues at. */
  fileChunk(id: string, offset: number, bytes: Uint8Array<ArrayBuffer>, options?: RequestOptions): Promise<number>;
  fileSubmit(id: string, options?: RequestOptions): Promise<FileState>;
  fileStatus(id: string, options?: RequestOptions): Promise<FileStatusAnswer>;
  fileCancel(id: string, options?: RequestOptions): Promise<void>;
  models(options?: RequestOptions): Promise<string[]>;
  modelDefaults(etag: string | null, options?: RequestOptions): Promise<ModelDefaultsAnswer>;
  telemetry(summary: object, requestId: string, options?: RequestOptions): Promise<Replay>;
  report(problem: ProblemReport, options?: RequestOptions): Promise<Replay>;
}

export function createGatewayClient(hooks: GatewayHooks, runtime: GatewayRuntime): GatewayClient {
  const run = <T>(operation: Operation<T>, options: RequestOptions = {}) =>
    runOperation(operation, hooks, runtime, options.signal);
  return {
    health: (options) => run(operations.health(), options),
    logout: async (options) => void (await run(operations.logout(), options)),
    ttsKey: (chars, options) => run(operations.ttsKey(chars), options),
    asrKey: (request, options) => run(operations.asrKey(request), options),
    asrUsage: (report, options) => run(operations.asrUsage(report, options?.timeoutMs), options),
    fileStart: (request, options) => run(operations.fileStart(request), options),
    fileChunk: (id, offset, bytes, options) => run(operations.fileChunk(id, offset, bytes), options),
    fileSubmit: (id, options) => run(operations.fileSubmit(id), options),
    fileStatus: (id, options) => run(operations.fileStatus(id), options),
    fileCancel: async (id, options) => void (await run(operations.fileCancel(id), options)),
    models: (options) => run(operations.models(), options),
    modelDefaults: (etag, options) => run(operations.modelDefaults(etag), options),
    telemetry: async (summary, requestId, options) => run(operations.telemetry(await compressedJson(summary), requestId), options),
    report: (problem, options) => run(operations.report(problem), options),
  };
}
