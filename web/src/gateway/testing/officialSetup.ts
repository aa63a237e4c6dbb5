import type { Settings } from '../../state/settings';
import { createOfficialGateway, TOKEN_SECRET_ID, type OfficialGateway, type OfficialGatewayOptions } from '../official';
import { INSTALL_SECRET_ID } from '../installId';
import { INSTALL_ID, TOKEN, testTimers, type FakeGateway, type LogLine, type TestTimers } from './harness';

// The window's service-mode wiring against the fake gateway, with settings and a
// credential store held in memory.

/** The settings a test changes in place. */
type OfficialSettings = { -readonly [K in keyof Settings['official']]: Settings['official'][K] };

export interface OfficialSetup {
  readonly official: OfficialGateway;
  readonly settings: { official: OfficialSettings };
  readonly secrets: Map<string, string>;
  readonly logs: LogLine[];
  readonly counted: string[];
  readonly timers: TestTimers;
}

export function officialFor(gateway: FakeGateway, overrides: Partial<OfficialGatewayOptions> = {}): OfficialSetup {
  const settings: OfficialSetup['settings'] = {
    official: { mode: 'vorn', username: 'ada', model: '', devGatewayUrl: gateway.origin, telemetry: true },
  };
  const secrets = new Map([
    [TOKEN_SECRET_ID, TOKEN],
    [INSTALL_SECRET_ID, INSTALL_ID],
  ]);
  const logs: LogLine[] = [];
  const counted: string[] = [];
  const timers = testTimers();
  let ids = 0;
  const official = createOfficialGateway({
    dev: true,
    productionOrigin: null,
    settings: () => settings,
    secrets: {
      get: (id) => Promise.resolve(secrets.get(id) ?? null),
      set: (id, value) => {
        secrets.set(id, value);
        return Promise.resolve();
      },
    },
    appVersion: () => Promise.resolve('0.9.3'),
    log: (level, message) => logs.push({ level, message }),
    countError: (kind, code) => counted.push(`${kind}:${code}`),
    timers,
    newId: () => {
      ids += 1;
      return `6b1f3c2e-8d4a-4f5b-9c1e-${String(ids).padStart(12, '0')}`;
    },
    ...overrides,
  });
  return { official, settings, secrets, logs, counted, timers };
}
