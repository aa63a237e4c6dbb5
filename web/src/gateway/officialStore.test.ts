import { describe, expect, it } from 'vitest';
import { GatewayError, type GatewayErrorCode } from './gatewayError';
import { changeForOutcome, INITIAL_OFFICIAL_STATE, type OfficialState } from './officialStore';

const state = (change: Partial<OfficialState>): OfficialState => ({ ...INITIAL_OFFICIAL_STATE, ...change });
const failed = (code: GatewayErrorCode, minVersion?: string) => ({
  ok: false as const,
  error: new GatewayError(code, minVersion === undefined ? {} : { minVersion }),
});

describe('the official store after an outcome', () => {
  it.each<[string, OfficialState, Parameters<typeof changeForOutcome>[1], Partial<OfficialState>]>([
    ['success', state({ reach: 'unreachable', lastError: 'network' }), { ok: true }, { reach: 'ok', lastError: null }],
    ['network', state({ reach: 'ok' }), failed('network'), { reach: 'unreachable', lastError: 'network' }],
    ['timeout', state({ reach: 'ok' }), failed('timeout'), { reach: 'unreachable', lastError: 'timeout' }],
    ['auth.missing keeps reach', state({ reach: 'unreachable' }), failed('auth.missing'), { lastError: 'auth.missing', reach: 'unreachable' }],
    ['protocol keeps reach', state({ reach: 'unknown' }), failed('protocol'), { lastError: 'protocol', reach: 'unknown' }],
    ['any service answer means reached', state({ reach: 'unreachable' }), failed('rate.limited'), { lastError: 'rate.limited', reach: 'ok' }],
    ['auth.invalid blocks', state({}), failed('auth.invalid'), { lastError: 'auth.invalid', reach: 'ok', blocked: 'auth.invalid' }],
    ['user.disabled blocks', state({}), failed('user.disabled'), { lastError: 'user.disabled', reach: 'ok', blocked: 'user.disabled' }],
    ['outdated with a version', state({ outdated: '1.0.0' }), failed('client.outdated', '1.2.0'), { lastError: 'client.outdated', reach: 'ok', outdated: '1.2.0' }],
    ['outdated keeps the known version', state({ outdated: '1.0.0' }), failed('client.outdated'), { lastError: 'client.outdated', reach: 'ok', outdated: '1.0.0' }],
    ['outdated without any version', state({}), failed('client.outdated'), { lastError: 'client.outdated', reach: 'ok', outdated: '' }],
  ])('%s', (_name, before, outcome, change) => {
    expect(changeForOutcome(before, outcome)).toEqual(change);
  });
});
