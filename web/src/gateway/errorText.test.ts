import { afterEach, describe, expect, it } from 'vitest';
import { enUS } from '../state/texts/en-US';
import { lookupText } from '../state/texts/lookup';
import { setLanguage } from '../state/texts';
import { zhCN } from '../state/texts/zh-CN';
import { gatewayErrorKey, gatewayErrorText } from './errorText';
import { CLIENT_CODES, SERVICE_CODES } from './gatewayError';

afterEach(() => setLanguage('zh-CN'));

describe('gateway error texts', () => {
  it.each([...SERVICE_CODES, ...CLIENT_CODES])('%s has a text in both languages', (code) => {
    const key = gatewayErrorKey(code);
    expect(lookupText(zhCN, key)).toBeTruthy();
    expect(lookupText(enUS, key)).toBeTruthy();
  });

  it.each([
    ['user.disabled', 'Your official service account has been disabled. Please contact the developer'],
    ['upstream.timeout', 'The model provider had a temporary error. Try again later'],
    ['timeout', "Can't reach the official service (offline or temporarily unavailable)"],
    ['telemetry.quota', 'Official service error'],
  ] as const)('%s reads "%s" in English', (code, text) => {
    setLanguage('en-US');
    expect(gatewayErrorText(code)).toBe(text);
  });
});
