import { describe, expect, it } from 'vitest';
import { backupStamp, parseSettingsText, serializeSettings } from './file';

describe('parseSettingsText', () => {
  it.each([
    ['no file', null, 'missing'],
    ['an empty text', '', 'corrupt'],
    ['garbage', '{"theme": "graphite', 'corrupt'],
    ['an array', '[1, 2]', 'corrupt'],
    ['a string', '"settings"', 'corrupt'],
    ['null', 'null', 'corrupt'],
    ['schema 0', '{"schema": 0}', 'corrupt'],
    ['schema 1.5', '{"schema": 1.5}', 'corrupt'],
    ['schema "1"', '{"schema": "1"}', 'corrupt'],
    ['schema null', '{"schema": null}', 'corrupt'],
    ['an object without schema', '{"theme": "graphite-light"}', 'record'],
    ['schema 1', '{"schema": 1}', 'record'],
    ['schema 2', '{"schema": 2}', 'record'],
    ['a byte-order mark', '\uFEFF{"schema": 1}', 'record'],
    ['two byte-order marks', '\uFEFF\uFEFF{"schema": 1}', 'corrupt'],
  ])('%s -> %s', (_name, text, kind) => {
    expect(parseSettingsText(text).kind).toBe(kind);
  });

  it('reports the schema, 1 when absent', () => {
    expect(parseSettingsText('{"schema": 3}')).toMatchObject({ kind: 'record', schema: 3 });
    expect(parseSettingsText('{}')).toMatchObject({ kind: 'record', schema: 1 });
  });
});

describe('serializeSettings', () => {
  it('indents by two spaces and ends with one newline', () => {
    expect(serializeSettings({ schema: 1, audio: { source: 'mic' } })).toBe(
      '{\n  "schema": 1,\n  "audio": {\n    "source": "mic"\n  }\n}\n',
    );
  });
});

describe('backupStamp', () => {
  it('uses local time with zero padding', () => {
    expect(backupStamp(new Date(2025, 0, 2, 3, 4, 5))).toBe('20250102-030405');
    expect(backupStamp(new Date(2025, 11, 31, 23, 59, 59))).toBe('20251231-235959');
  });
});
