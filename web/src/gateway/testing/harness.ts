/// <reference types="node" />
import { afterEach, beforeEach, expect } from 'vitest';
import { startFakeGateway, type FakeGateway, type FakeGatewayOptions } from '../../../../e2e/fakes/gateway.ts';
import type { LogLevel } from '../../bridge/events';
import { createGatewayClient, type GatewayClient } from '../client';
import type { BlockedCode } from '../gatewayError';
import type { GatewayHooks, GatewayOutcome, GatewayRuntime } from '../operation';
import { abortableSleep, type GatewayTimers } from '../timers';

// A gateway client wired to the fake gateway, with hooks a test can change and
// timers that record every wait instead of waiting.

export { startFakeGateway, type FakeGateway };

export const TOKEN = 'tok-ada-5f2c9e1b7d';
export const INSTALL_ID = '2f1d7c3a-9b4e-4c1a-8e6f-0d5b3a7c9e21';
export const VERSION = '0.9.3';
export const ACCOUNTS: NonNullable<FakeGatewayOptions['accounts']> = [{ token: TOKEN, username: 'ada' }];

/**
 * A fresh fake gateway around each test of the calling file; after each, every request
 * must have kept the gateway's contract. Gives the current test's gateway.
 */
export function useFakeGateway(options: FakeGatewayOptions = { accounts: ACCOUNTS }): () => FakeGateway {
  let gateway: FakeGateway | undefined;
  beforeEach(async () => {
    gateway = await startFakeGateway(options);
  });
  afterEach(async () => {
    expect(gateway?.problems).toEqual([]);
    await gateway?.close();
  });
  return () => {
    if (gateway === undefined) throw new Error('the fake gateway runs only inside a test');
    return gateway;
  };
}

export interface TestTimers extends GatewayTimers {
  /** Every wait between attempts, in ms. */
  readonly waits: number[];
  /** Every request timer started, in ms. */
  readonly timeouts: number[];
  /** Fires the request timers still running, as if their time ran out. */
  expire(): void;
  /** Waits between attempts are held (until released or aborted) instead of ending at once. */
  holdWaits: boolean;
  /** Ends the held waits. */
  releaseWaits(): void;
}

export function testTimers(): TestTimers {
  const running = new Set<() => void>();
  const held = new Set<() => void>();
  const hold = (_ms: number, fire: () => void) => {
    held.add(fire);
    return () => held.delete(fire);
  };
  const timers: TestTimers = {
    waits: [],
    timeouts: [],
    holdWaits: false,
    after(ms, fire) {
      timers.timeouts.push(ms);
      running.add(fire);
      return () => running.delete(fire);
    },
    sleep(ms, signal) {
      timers.waits.push(ms);
      return abortableSleep(ms, signal, timers.holdWaits ? hold : (_ms, fire) => (queueMicrotask(fire), () => undefined));
    },
    expire() {
      for (const fire of [...running]) fire();
      running.clear();
    },
    releaseWaits() {
      for (const fire of [...held]) fire();
      held.clear();
    },
  };
  return timers;
}

export interface LogLine {
  readonly level: LogLevel;
  readonly message: string;
}

export interface ClientSetup {
  readonly client: GatewayClient;
  readonly hooks: TestHooks;
  readonly timers: TestTimers;
  readonly logs: LogLine[];
  readonly counted: string[];
  readonly outcomes: GatewayOutcome[];
}

export interface TestHooks extends GatewayHooks {
  tokenValue: string | null;
  blockedValue: BlockedCode | 'aborted' | null;
  /** Request ids handed out, in order. */
  readonly requestIds: string[];
}

export function clientFor(gateway: FakeGateway, fetch: GatewayRuntime['fetch'] = (input, init) => globalThis.fetch(input, init)): ClientSetup {
  const outcomes: GatewayOutcome[] = [];
  let next = 0;
  const hooks: TestHooks = {
    tokenValue: TOKEN,
    blockedValue: null,
    requestIds: [],
    baseUrl: () => gateway.origin,
    installId: () => Promise.resolve(INSTALL_ID),
    version: () => Promise.resolve(VERSION),
    token: () => Promise.resolve(hooks.tokenValue),
    newRequestId: () => {
      next += 1;
      const id = `00000000-0000-4000-8000-${String(next).padStart(12, '0')}`;
      hooks.requestIds.push(id);
      return id;
    },
    blocked: () => hooks.blockedValue,
    onOutcome: (outcome) => outcomes.push(outcome),
  };
  const timers = testTimers();
  const logs: LogLine[] = [];
  const counted: string[] = [];
  const runtime: GatewayRuntime = {
    fetch,
    timers,
    log: (level, message) => logs.push({ level, message }),
    countError: (kind, code) => counted.push(`${kind}:${code}`),
  };
  return { client: createGatewayClient(hooks, runtime), hooks, timers, logs, counted, outcomes };
}

/** The rejection of `promise`, which must reject. */
export async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  throw new Error('expected a failure, got a result');
}

/** "ok" or the failure code of each outcome, in order. */
export function outcomeCodes(outcomes: readonly GatewayOutcome[]): string[] {
  return outcomes.map((outcome) => (outcome.ok ? 'ok' : outcome.error.code));
}
