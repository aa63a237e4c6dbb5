import { describe, expect, it } from 'vitest';
import { LLM_PROVIDER_BASE_URLS } from './catalog';
import { normalizeSettings } from './normalize';
import { DEFAULT_SETTINGS } from './schema';

const NOW = 1_700_000_000_000;
const normalize = (input: unknown) => normalizeSettings(input, { now: () => NOW });

/** The value at a dotted path of a settings record. */
function at(record: unknown, path: string): unknown {
  return path.split('.').reduce<unknown>((node, key) => (node as Record<string, unknown>)[key], record);
}

/** A record with `value` stored at the dotted `path`. */
function stored(path: string, value: unknown): Record<string, unknown> {
  const keys = path.split('.');
  const leaf = keys.pop() as string;
  const root: Record<string, unknown> = {};
  let node = root;
  for (const key of keys) {
    node[key] = {};
    node = node[key] as Record<string, unknown>;
  }
  node[leaf] = value;
  return root;
}

describe('normalizeSettings: whole records', () => {
  it.each([undefined, null, 42, 'text', [], [1, 2], { schema: 1 }, {}])('%j gives the defaults', (input) => {
    expect(normalize(input)).toEqual(DEFAULT_SETTINGS);
  });

  it('keeps the rest of a record when one field is bad', () => {
    const result = normalize({ theme: 'neon', captionSize: 'l', audio: { source: 'system', saveFormat: 'mp3' } });
    expect(result.theme).toBe('graphite-dark');
    expect(result.captionSize).toBe('l');
    expect(result.audio).toEqual({ ...DEFAULT_SETTINGS.audio, source: 'system' });
  });

  it('treats a section that is not an object as empty', () => {
    expect(normalize({ audio: 5, live: [1], ear: null }).audio).toEqual(DEFAULT_SETTINGS.audio);
  });

  it('always writes schema 1', () => {
    expect(normalize({ schema: 7 }).schema).toBe(1);
  });

  it('is stable: a normalised record normalises to itself', () => {
    const messy = normalize({
      translate: { baseUrl: 'https://llm.example.org/v1', model: ' m1 ', models: { openai: 'gpt' } },
      summary: { model: 'sum' },
      live: { mergeGapHours: 2 },
      hotkeys: { mark: null },
      ear: { ahead: 0.4 },
      asrProviders: [{ id: 'mine', name: 'Mine', protocol: 'openai-file', baseUrl: 'http://x', model: 'w' }],
    });
    expect(normalize(messy)).toEqual(messy);
  });
});

describe('normalizeSettings: fields', () => {
  // [path, stored value, expected value]
  const cases: ReadonlyArray<readonly [string, unknown, unknown]> = [
    ['language', 'en-US', 'en-US'],
    ['language', 'en', 'zh-CN'],
    ['closeBehavior', 'tray', 'tray'],
    ['closeBehavior', 'hide', 'exit'],
    ['autostart', true, true],
    ['autostart', 'true', false],
    ['autoUpdateCheck', 0, true],
    ['theme', 'graphite-light', 'graphite-light'],
    ['captionSize', 'xl', 'm'],
    ['showTimestamps', false, false],
    ['reduceMotion', 'on', 'on'],
    ['reduceMotion', true, 'system'],
    ['audio.deviceId', 'hw:1', 'hw:1'],
    ['audio.deviceId', '', null],
    ['audio.deviceId', 3, null],
    ['audio.rawMode', false, false],
    ['audio.saveFormat', 'wav', 'wav'],
    ['audio.saveAudioDays', 30, 30],
    ['audio.saveAudioDays', 1, 1],
    ['audio.saveAudioDays', 3650, 3650],
    ['audio.saveAudioDays', 0, null],
    ['audio.saveAudioDays', 3651, null],
    ['audio.saveAudioDays', '30', null],
    ['asr.provider', 'soniox', 'soniox'],
    ['asr.provider', 'whisperx', 'deepgram'],
    ['asr.keyterms', null, true],
    ['asr.models', { soniox: ' stt-rt ', deepgram: '', mine: 'x', openai: 'm'.repeat(101) }, { soniox: 'stt-rt' }],
    ['asr.models', ['nova'], {}],
    ['asr.spoken', 'auto', 'auto'],
    ['asr.spoken', 'de', 'en'],
    ['asrEndpoints', { deepgram: ' https://api.eu.deepgram.com/ ', soniox: 'wss://stt-rt.eu.soniox.com' }, { deepgram: 'https://api.eu.deepgram.com', soniox: 'wss://stt-rt.eu.soniox.com' }],
    ['asrEndpoints', { soniox: 'ws://127.0.0.1:8123', deepgram: 'http://localhost:9000', gladia: 'ws://[::1]:7' }, { soniox: 'ws://127.0.0.1:8123', deepgram: 'http://localhost:9000', gladia: 'ws://[::1]:7' }],
    ['asrEndpoints', { soniox: 'ws://192.168.1.5:8123', deepgram: 'http://asr.example.org' }, {}],
    ['asrEndpoints', { deepgram: 'https://api.example.org/v1', soniox: 'wss://a.example.org/?k=1', gladia: 'https://u:p@a.example.org' }, {}],
    ['asrEndpoints', { deepgram: 'ftp://a.example.org', soniox: 42, mine: 'https://a.example.org', openai: '' }, {}],
    ['asrEndpoints', ['https://a.example.org'], {}],
    ['translate.model', '  gpt-x  ', 'gpt-x'],
    ['translate.model', 'm'.repeat(101), ''],
    ['translate.model', ` ${'m'.repeat(100)} `, 'm'.repeat(100)],
    ['translate.topic', `  ${'t'.repeat(250)}`, 't'.repeat(200)],
    ['translate.topic', 5, ''],
    ['translate.source', 'llm', 'llm'],
    ['translate.live', true, true],
    ['translate.target', 'ja', 'ja'],
    ['translate.target', 'de', 'zh'],
    ['official.mode', 'vorn', 'vorn'],
    ['official.username', '  ada  ', 'ada'],
    ['official.username', '   ', null],
    ['official.username', 'u'.repeat(65), null],
    ['official.model', ` ${'m'.repeat(120)}`, 'm'.repeat(100)],
    ['official.devGatewayUrl', 'https://gw.example.org/', 'https://gw.example.org'],
    ['official.devGatewayUrl', ' http://localhost:8787 ', 'http://localhost:8787'],
    ['official.devGatewayUrl', 'http://127.0.0.1:9000', 'http://127.0.0.1:9000'],
    ['official.devGatewayUrl', 'http://[::1]:9000', 'http://[::1]:9000'],
    ['official.devGatewayUrl', 'http://gw.example.org', null],
    ['official.devGatewayUrl', 'http://192.168.1.5:8787', null],
    ['official.devGatewayUrl', 'https://gw.example.org/api', null],
    ['official.devGatewayUrl', 'https://gw.example.org/?x=1', null],
    ['official.devGatewayUrl', 'https://gw.example.org/#top', null],
    ['official.devGatewayUrl', 'https://gw.example.org?', null],
    ['official.devGatewayUrl', 'https://user:pw@gw.example.org', null],
    ['official.devGatewayUrl', 'ftp://gw.example.org', null],
    ['official.devGatewayUrl', '', null],
    ['official.telemetry', false, false],
    ['rightPanelOpen', false, false],
    ['rightPanelWidth', 1000, 520],
    ['rightPanelWidth', 100, 300],
    ['rightPanelWidth', 401.6, 402],
    ['rightPanelWidth', '400', 360],
    ['floating.pinned', false, false],
    ['floating.stage', true, true],
    ['live.autoPauseMinutes', 30, 10],
    ['live.autoPauseMinutes', 0.5, 0.5],
    ['live.autoPauseMinutes', 0.4, 3],
    ['live.autoPauseMinutes', -2, 3],
    ['live.paragraphGapSec', 4, 4],
    ['live.paragraphGapSec', 11, 2.5],
    ['live.stageIntervalSec', 300, 60],
    ['live.stageIntervalSec', 30, 30],
    ['live.stageIntervalSec', 0, 0],
    ['live.stageIntervalSec', 700, 60],
    ['live.mergeGapMinutes', 0, 0],
    ['live.mergeGapMinutes', 1440, 1440],
    ['live.mergeGapMinutes', 1441, 30],
    ['live.mergeGapMinutes', null, 30],
    ['live.qaScope', 'all', 'all'],
    ['live.qaThinking', 'xhigh', 'xhigh'],
    ['live.notesThinking', 'extreme', 'medium'],
    ['hotkeys.toggle', 'Ctrl+Shift+F5', 'Ctrl+Shift+F5'],
    ['hotkeys.mark', null, null],
    ['hotkeys.mark', '', 'Ctrl+Alt+M'],
    ['hotkeys.mark', 'Shift+M', 'Ctrl+Alt+M'],
    ['hotkeys.floating', 'F9', 'F9'],
    ['ear.engine', 'soniox', 'soniox'],
    ['ear.rate', 5, 1.3],
    ['ear.rate', 0.7, 0.7],
    ['ear.ahead', 0.4, 0.5],
    ['ear.ahead', 0.375, 0.25],
    ['ear.ahead', 0.1, 0],
    ['ear.ahead', 0.125, 0],
    ['ear.ahead', 1.5, 0.5],
    ['ear.ahead', 1.6, 0.25],
    ['ear.gapSec', 10, 10],
    ['ear.volume', 0.01, 0.7],
    ['ear.outputDeviceId', 'sink-1', 'sink-1'],
    ['ear.windowsVoice', '', null],
    ['ear.sonioxVoice', '  Maya ', 'Maya'],
    ['ear.sonioxVoice', '  ', 'Adrian'],
    ['ear.sonioxVoice', 'v'.repeat(51), 'Adrian'],
    ['vaultPath', '/home/u/lectures', '/home/u/lectures'],
    ['vaultPath', '', null],
    ['vaultPath', ['/x'], null],
  ];

  it.each(cases)('%s: %j -> %j', (path, value, expected) => {
    expect(at(normalize(stored(path, value)), path)).toEqual(expected);
  });

  it('keeps a hotkey only when its key is present', () => {
    expect(normalize({ hotkeys: {} }).hotkeys.mark).toBe('Ctrl+Alt+M');
    expect(normalize({ hotkeys: { mark: undefined } }).hotkeys.mark).toBe('Ctrl+Alt+M');
    expect(normalize({ hotkeys: { mark: null } }).hotkeys.mark).toBeNull();
  });

  it('accepts a custom recognition provider as the chosen one', () => {
    const result = normalize({
      asr: { provider: 'campus' },
      asrProviders: [{ id: 'campus', name: 'Campus', protocol: 'openai-realtime', baseUrl: 'https://asr.campus.edu' }],
    });
    expect(result.asr.provider).toBe('campus');
    expect(result.asrProviders).toEqual([
      { id: 'campus', name: 'Campus', protocol: 'openai-realtime', baseUrl: 'https://asr.campus.edu', model: '' },
    ]);
  });
});

describe('normalizeSettings: merge gap from older versions', () => {
  it.each([
    [2, 60],
    [0.5, 30],
    [0.25, 15],
    [0, 0],
    [3, 30],
    [-1, 30],
    ['2', 30],
    [undefined, 30],
  ])('mergeGapHours %j -> %d minutes', (hours, minutes) => {
    expect(normalize({ live: { mergeGapHours: hours } }).live.mergeGapMinutes).toBe(minutes);
  });

  it('ignores the hours once minutes are stored', () => {
    expect(normalize({ live: { mergeGapHours: 0.5, mergeGapMinutes: 45 } }).live.mergeGapMinutes).toBe(45);
    expect(normalize({ live: { mergeGapHours: 0.5, mergeGapMinutes: -1 } }).live.mergeGapMinutes).toBe(30);
  });
});

describe('normalizeSettings: custom providers', () => {
  const asr = (overrides: Record<string, unknown>) => ({
    id: 'mine',
    name: 'Mine',
    protocol: 'openai-file',
    baseUrl: 'https://asr.example.org/v1',
    model: 'whisper',
    ...overrides,
  });

  it.each([
    ['a valid entry', asr({}), true],
    ['an id with dots, dashes and underscores', asr({ id: 'a.b_c-9' }), true],
    ['an id of 40 characters', asr({ id: `a${'b'.repeat(39)}` }), true],
    ['an id of 41 characters', asr({ id: `a${'b'.repeat(40)}` }), false],
    ['an upper-case id', asr({ id: 'Mine' }), false],
    ['an id starting with a dash', asr({ id: '-mine' }), false],
    ['a built-in id', asr({ id: 'deepgram' }), false],
    ['a blank name', asr({ name: '   ' }), false],
    ['a name of 41 characters', asr({ name: 'n'.repeat(41) }), false],
    ['an unknown protocol', asr({ protocol: 'grpc' }), false],
    ['a base URL without a scheme', asr({ baseUrl: 'asr.example.org' }), false],
    ['a base URL with a blank inside', asr({ baseUrl: 'https://asr.example.org/a b' }), false],
    ['a base URL of 301 characters', asr({ baseUrl: `https://a.org/${'p'.repeat(287)}` }), false],
    ['a missing base URL', asr({ baseUrl: undefined }), false],
    ['a missing model', asr({ model: undefined }), true],
  ])('%s is kept: %s', (_name, entry, kept) => {
    expect(normalize({ asrProviders: [entry] }).asrProviders).toHaveLength(kept ? 1 : 0);
  });

  it('trims names, base URLs and models and cuts long models', () => {
    const [entry] = normalize({
      asrProviders: [asr({ name: '  Mine  ', baseUrl: ' https://asr.example.org ', model: ` ${'m'.repeat(120)} ` })],
    }).asrProviders;
    expect(entry).toEqual({
      id: 'mine',
      name: 'Mine',
      protocol: 'openai-file',
      baseUrl: 'https://asr.example.org',
      model: 'm'.repeat(100),
    });
  });

  it('keeps the first of duplicate ids and at most 20 valid entries', () => {
    const entries = [asr({ name: 'First' }), asr({ name: 'Second' }), 'junk', ...Array.from({ length: 25 }, (_, i) => asr({ id: `p${i}` }))];
    const result = normalize({ asrProviders: entries }).asrProviders;
    expect(result).toHaveLength(20);
    expect(result[0]?.name).toBe('First');
    expect(result.at(-1)?.id).toBe('p18');
  });

  it('applies the same rules to language-model providers, without protocol and model', () => {
    const result = normalize({
      llmProviders: [
        { id: 'lab', name: ' Lab ', baseUrl: 'https://llm.lab.edu/v1', extra: 1 },
        { id: 'openai', name: 'Clash', baseUrl: 'https://x.org' },
      ],
    });
    expect(result.llmProviders).toEqual([{ id: 'lab', name: 'Lab', baseUrl: 'https://llm.lab.edu/v1' }]);
  });
});

describe('normalizeSettings: translation and summary providers', () => {
  const lab = { id: 'lab', name: 'Lab', baseUrl: 'https://llm.lab.edu/v1' };

  it.each([
    ['a built-in id', { provider: 'kimi' }, [], 'kimi', LLM_PROVIDER_BASE_URLS.kimi],
    ['a custom id', { provider: 'lab' }, [lab], 'lab', lab.baseUrl],
    ['an unknown id', { provider: 'nope' }, [], 'deepseek', LLM_PROVIDER_BASE_URLS.deepseek],
    [
      'a built-in base URL, spelled differently',
      { baseUrl: ' https://API.OpenAI.com/v1/ ' },
      [],
      'openai',
      LLM_PROVIDER_BASE_URLS.openai,
    ],
    ['a custom base URL', { provider: 'gone', baseUrl: 'https://llm.lab.edu/v1' }, [lab], 'lab', lab.baseUrl],
    ['a base URL that is not a web address', { baseUrl: 'llm.lab.edu' }, [], 'deepseek', LLM_PROVIDER_BASE_URLS.deepseek],
    ['a stale base URL beside a valid id', { provider: 'qwen', baseUrl: 'https://x.org' }, [], 'qwen', LLM_PROVIDER_BASE_URLS.qwen],
  ])('translation named by %s', (_name, translate, llmProviders, provider, baseUrl) => {
    const result = normalize({ translate, llmProviders });
    expect(result.translate.provider).toBe(provider);
    expect(result.translate.baseUrl).toBe(baseUrl);
    expect(result.llmProviders).toEqual(llmProviders);
  });

  it('adds a custom provider for an unknown address, named after its host', () => {
    const result = normalize({ translate: { baseUrl: 'https://gpu-box.lab.edu:8443/v1', model: 'qwen3' } });
    expect(result.llmProviders).toEqual([{ id: 'custom', name: 'gpu-box.lab.edu', baseUrl: 'https://gpu-box.lab.edu:8443/v1' }]);
    expect(result.translate).toMatchObject({
      provider: 'custom',
      baseUrl: 'https://gpu-box.lab.edu:8443/v1',
      models: { custom: 'qwen3' },
    });
  });

  it.each([
    [['custom'], 'custom-2'],
    [['custom', 'custom-2', 'custom-4'], 'custom-3'],
    [['custom', ...Array.from({ length: 18 }, (_, i) => `custom-${i + 2}`)], 'custom-20'],
  ])('numbers the new provider when "custom" is taken: %j -> %s', (ids, expected) => {
    const llmProviders = ids.map((id) => ({ id, name: id, baseUrl: `https://${id}.example.org` }));
    const result = normalize({ llmProviders, translate: { baseUrl: 'https://new.example.org' } });
    expect(result.translate.provider).toBe(expected);
    expect(result.llmProviders.at(-1)).toEqual({ id: expected, name: 'new.example.org', baseUrl: 'https://new.example.org' });
  });

  it('adds nothing when 20 custom providers exist', () => {
    const llmProviders = Array.from({ length: 20 }, (_, i) => ({ id: `p${i}`, name: `P${i}`, baseUrl: `https://p${i}.example.org` }));
    const result = normalize({ llmProviders, translate: { baseUrl: 'https://new.example.org' } });
    expect(result.translate.provider).toBe('deepseek');
    expect(result.llmProviders).toHaveLength(20);
  });

  it('keeps models of known providers only and follows the current model', () => {
    const result = normalize({
      llmProviders: [lab],
      translate: { provider: 'lab', model: 'big', models: { lab: 'old', kimi: ' k2 ', nope: 'x', openai: '' } },
    });
    expect(result.translate.models).toEqual({ lab: 'big', kimi: 'k2' });
    const cleared = normalize({ translate: { provider: 'kimi', model: '', models: { kimi: 'k2', qwen: 'max' } } });
    expect(cleared.translate.models).toEqual({ qwen: 'max' });
  });

  it.each([
    ['its own provider and model', { provider: 'claude', model: 'opus' }, 'claude', 'opus'],
    ['its own provider without a model', { provider: 'claude' }, 'claude', ''],
    ['no provider but a model of its own', { provider: 'nope', model: ' sum ' }, 'kimi', 'sum'],
    ['nothing usable', { provider: 'nope', model: 'm'.repeat(101) }, 'kimi', 'k2'],
    ['nothing at all', undefined, 'kimi', 'k2'],
    ['a base URL of a built-in provider', { baseUrl: 'https://api.anthropic.com/' }, 'claude', ''],
  ])('summary with %s', (_name, summary, provider, model) => {
    const result = normalize({ translate: { provider: 'kimi', model: 'k2' }, summary });
    expect(result.summary).toMatchObject({ provider, model });
  });

  it('lets the summary reuse a provider the translation section added', () => {
    const result = normalize({
      translate: { baseUrl: 'https://llm.lab.edu/v1' },
      summary: { baseUrl: 'https://llm.lab.edu/v1' },
    });
    expect(result.llmProviders).toHaveLength(1);
    expect(result.summary.provider).toBe('custom');
  });
});
