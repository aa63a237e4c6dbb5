import { afterEach, describe, expect, it, vi } from 'vitest';
import { OFFLINE_PROVIDER } from '../../asr/offline';
import { GatewayError, type RecognitionKeyRequest, type UsageAnswer, type UsageReport } from '../../gateway';
import { DEFAULT_SETTINGS } from '../../state/settings';
import type { Notice } from './controllerDeps';
import { controllerHarness, FULL_CAPABILITIES, type ControllerHarness, type ControllerHarnessOptions } from './testing/controllerHarness';

let h: ControllerHarness;

function setUp(options: ControllerHarnessOptions = {}): ControllerHarness {
  h = controllerHarness(options);
  return h;
}

afterEach(() => h.stop());

const final = (text: string, startMs: number, endMs: number, language?: string) => ({
  type: 'final' as const,
  text,
  startMs,
  endMs,
  ...(language === undefined ? {} : { language }),
});

/** Starts, and stops while the start is still getting ready; gives what the start answered. */
async function stopWhileGettingReady() {
  const starting = h.controller.start();
  await h.wait(100);
  expect(h.session.getState().state).toBe('connecting');
  await h.controller.stop();
  await h.wait(300);
  return starting;
}

/** Starts, lets the connection open and says one sentence. */
async function recordOneSentence(text = 'This is the first sentence of today.'): Promise<void> {
  expect(await h.controller.startEntry()).toBe('started');
  await h.speak(400);
  h.emit(final(text, 0, 380));
  await h.speak(2000);
}

const lineSources = () => h.captions.getState().lines.map((line) => (line.gap === undefined ? line.source : 'GAP'));

describe('a recording from start to stop', () => {
  it('commits the sentences and leaves them in one saved lecture', async () => {
    setUp();
    await recordOneSentence();
    expect(h.session.getState().state).toBe('live');
    await h.controller.stop();
    await h.drain();
    expect(h.session.getState()).toMatchObject({ state: 'idle', stopping: false });
    expect(lineSources()).toEqual(['This is the first sentence of today.']);
    expect(h.vault.dirs()).toHaveLength(1);
    expect(h.savedSources()).toEqual(['This is the first sentence of today.']);
  });

  it('meters the audio sent to the provider', async () => {
    setUp();
    await h.controller.startEntry();
    await h.speak(2000);
    const sentMs = h.provider.connections.flatMap((connection) => connection.sent).reduce((sum, samples) => sum + samples.length / 16, 0);
    expect(sentMs).toBeGreaterThan(0);
    expect(h.controller.state.getState().usage.audioMs).toBe(sentMs);
  });

  it('lets a stop win over a start still getting ready: idle, and no connection opened', async () => {
    setUp({ secretDelayMs: 300 });
    expect(await stopWhileGettingReady()).toBe('failed');
    await h.speak(500);
    expect(h.session.getState().state).toBe('idle');
    expect(h.provider.connections).toHaveLength(0);
    expect(h.audio.starts).toBe(0);
  });

  it('reconnects without speakers shortly after the speaker setting is turned off, shown as still recording', async () => {
    setUp();
    await recordOneSentence();
    expect(h.provider.connections).toHaveLength(1);
    h.controller.state.subscribe((state) => expect(state.shown).toBe('live'));
    h.settings.update({ live: { speakers: false } });
    await h.speak(1000);
    expect(h.provider.connections).toHaveLength(1);
    await h.speak(3000);
    expect(h.provider.connections).toHaveLength(2);
    expect(h.connectOptions.map((options) => options.speakers)).toEqual([true, false]);
  });

  it.each([
    { name: 'another course reconnects at once with its topic', urgent: true, topics: [undefined, 'Maths'] },
    { name: 'a new term waits for an older connection', urgent: false, topics: [undefined] },
  ])('context change: $name', async ({ urgent, topics }) => {
    setUp();
    await recordOneSentence();
    h.changeScope({ title: null, topic: 'Maths', keyterms: [], glossary: [] }, urgent);
    await h.speak(5000);
    expect(h.connectOptions.map((options) => options.context?.topic)).toEqual(topics);
  });

  it('gives one session when Start is pressed twice quickly', async () => {
    setUp();
    const results = await Promise.all([h.controller.startEntry(), h.controller.startEntry()]);
    expect(results.sort()).toEqual(['busy', 'started']);
    await h.speak(200);
    expect(h.provider.connections).toHaveLength(1);
  });

  it('pauses and resumes on the toggle, and the clock stands still while paused', async () => {
    setUp();
    await h.controller.toggle();
    await h.speak(1000);
    expect(h.session.getState().state).toBe('live');
    await h.controller.toggle();
    await h.wait(50);
    expect(h.session.getState().state).toBe('paused');
    const pausedClock = h.controller.state.getState().clock;
    expect(pausedClock.since).toBeNull();
    await h.speak(3000);
    expect(h.controller.state.getState().clock).toBe(pausedClock);
    await h.controller.toggle();
    await h.speak(400);
    expect(h.session.getState().state).toBe('live');
    expect(h.controller.state.getState().clock.since).not.toBeNull();
  });

  it('without a recognition key says so, stays idle and records nothing', async () => {
    setUp({ secrets: {} });
    await h.controller.toggle();
    await h.drain();
    expect(h.notices).toContainEqual({ kind: 'error', key: 'live.error.missingKey' });
    expect(h.session.getState().state).toBe('idle');
    expect(h.provider.connections).toHaveLength(0);
    expect(h.vault.dirs()).toEqual([]);
  });

  it('with the built-in offline recogniser needs no key and records', async () => {
    setUp({ secrets: {}, settings: { asr: { ...DEFAULT_SETTINGS.asr, provider: OFFLINE_PROVIDER } } });
    expect(await h.controller.startEntry()).toBe('started');
    await h.speak(400);
    h.emit(final('Offline and still captioned.', 0, 380));
    await h.speak(2000);
    expect(h.notices).not.toContainEqual({ kind: 'error', key: 'live.error.missingKey' });
    expect(lineSources()).toEqual(['Offline and still captioned.']);
  });

  it('wraps up before quitting: the session stops and the lecture is written', async () => {
    setUp();
    await recordOneSentence();
    await h.controller.wrapUp();
    expect(h.session.getState()).toMatchObject({ state: 'idle', exiting: true });
    expect(h.savedSources()).toEqual(['This is the first sentence of today.']);
    expect(await h.controller.startEntry()).toBe('busy');
  });
});

describe('continuing a lecture', () => {
  it('continues the lecture shown on the next start, after a gap line', async () => {
    setUp();
    await recordOneSentence();
    await h.controller.stop();
    await h.drain();
    const dir = h.vault.dirs()[0];
    expect(await h.controller.startEntry()).toBe('started');
    await h.speak(400);
    h.emit(final('And here we go on with it.', 0, 380));
    await h.speak(2000);
    await h.controller.stop();
    await h.drain();
    expect(lineSources()).toEqual(['This is the first sentence of today.', 'GAP', 'And here we go on with it.']);
    expect(h.vault.dirs()).toEqual([dir]);
    expect(h.savedSources()).toEqual(['This is the first sentence of today.', 'And here we go on with it.']);
  });

  it('switches the source while paused by the user: same lecture, still paused, one gap line', async () => {
    setUp();
    await recordOneSentence();
    h.controller.pause();
    await h.wait(50);
    await h.controller.switchSource('system', null);
    await h.wait(50);
    expect(h.settings.get().audio.source).toBe('system');
    expect(h.session.getState()).toMatchObject({ state: 'paused', switchingSource: false });
    expect(lineSources()).toEqual(['This is the first sentence of today.', 'GAP']);
    expect(h.vault.dirs()).toHaveLength(1);
    expect(h.audio.starts).toBe(2);
  });

  it('switches to the sound of one program and back, keeping the program out of the settings', async () => {
    setUp();
    await recordOneSentence();
    await h.controller.switchSource('system', null, { pid: 4242, name: 'Firefox' });
    await h.wait(50);
    expect(h.audio.requests.at(-1)).toMatchObject({ processId: 4242 });
    expect(h.controller.state.getState().program).toEqual({ pid: 4242, name: 'Firefox' });
    expect(h.settings.get().audio).toMatchObject({ source: 'system', deviceId: null });
    expect(lineSources()).toEqual(['This is the first sentence of today.', 'GAP']);

    await h.controller.switchSource('system', null);
    await h.wait(50);
    expect(h.audio.requests.at(-1)?.processId).toBeUndefined();
    expect(h.controller.state.getState().program).toBeNull();
    expect(h.audio.starts).toBe(3);
  });
});

describe('merging into a recent lecture of the course', () => {
  let ended: { dir: string; endedAt: number } | null = null;
  const listing = () => (ended === null ? [] : [{ dir: ended.dir, title: 'Signals 3', folder: 'Signals', startedAt: ended.endedAt - 60_000, endedAt: ended.endedAt }]);

  async function recordAndLeave(): Promise<string> {
    await recordOneSentence();
    await h.controller.stop();
    await h.drain();
    const dir = h.vault.dirs()[0]!;
    ended = { dir, endedAt: Date.now() };
    await h.controller.newRecording();
    return dir;
  }

  it.each([
    { name: '20 min later it continues that lecture and says so', breakMs: 20 * 60_000, folder: 'Signals', merged: true },
    { name: '40 min later it starts a new lecture', breakMs: 40 * 60_000, folder: 'Signals', merged: false },
    { name: 'with no course chosen it starts a new lecture', breakMs: 20 * 60_000, folder: null, merged: false },
  ])('$name', async ({ breakMs, folder, merged }) => {
    setUp({ lectures: listing, courseFolder: folder });
    const dir = await recordAndLeave();
    expect(h.captions.getState().lines).toEqual([]);
    await h.wait(breakMs);
    expect(await h.controller.startEntry()).toBe('started');
    await h.speak(200);
    expect(h.vault.dirs().includes(dir)).toBe(true);
    expect(h.vault.dirs()).toHaveLength(merged ? 1 : 2);
    expect(lineSources()).toEqual(merged ? ['This is the first sentence of today.', 'GAP'] : []);
    expect(h.notices.some((n) => n.key === 'live.mergedInto' && n.params?.['title'] === 'Signals 3')).toBe(merged);
  });
});

describe('provider translation', () => {
  it('marks a sentence failed when its translation has not come 8 s after the commit', async () => {
    setUp();
    await recordOneSentence();
    const [line] = h.captions.getState().lines;
    expect(line).toMatchObject({ expectTranslation: true, translation: null });
    await h.speak(4000);
    expect(h.captions.getState().lines[0]!.translationFailed).toBe(false);
    await h.speak(4000);
    expect(h.captions.getState().lines[0]!.translationFailed).toBe(true);
  });

  it('fills a translation that arrives in time', async () => {
    setUp();
    await recordOneSentence();
    h.emit({ type: 'translation', text: '这是今天的第一句话。', refStartMs: 0, final: true });
    await h.speak(9000);
    expect(h.captions.getState().lines[0]).toMatchObject({ translation: '这是今天的第一句话。' });
    expect(h.captions.getState().lines[0]!.translationFailed).toBeUndefined();
  });

  it.each([
    { name: 'a translation model translates it again', translator: () => Promise.resolve('再译一次'), translation: '再译一次', failed: undefined, notice: false },
    { name: 'a failing model leaves it failed', translator: () => Promise.reject(new Error('down')), translation: null, failed: true, notice: false },
    { name: 'without a model it stays failed and says so', translator: null, translation: null, failed: true, notice: true },
  ])('"Translate again": $name', async ({ translator, translation, failed, notice }) => {
    setUp({ translator });
    await recordOneSentence();
    await h.speak(10_000);
    const id = h.captions.getState().lines[0]!.id;
    h.controller.retryTranslation(id);
    await h.controller.translationsIdle();
    const line = h.captions.getState().lines[0]!;
    expect(line.translation).toBe(translation);
    expect(line.translationFailed).toBe(failed);
    expect(h.notices.some((n) => n.key === 'live.translationOff')).toBe(notice);
  });

  it('shows a line already in the target language as it is and never waits for a translation', async () => {
    setUp({ settings: { translate: { target: 'zh' } as never } });
    await recordOneSentence('这是一段已经是中文的讲课内容。');
    await h.speak(10_000);
    expect(h.captions.getState().lines[0]).toMatchObject({ sourceLang: 'zh', expectTranslation: false });
    expect(h.captions.getState().lines[0]!.translationFailed).toBe(false);
  });

  it('expects no translation from a provider that cannot translate', async () => {
    setUp({ capabilities: { ...FULL_CAPABILITIES, builtInTranslation: false } });
    await recordOneSentence();
    expect(h.captions.getState().lines[0]).toMatchObject({ expectTranslation: false });
    expect(h.notices).toContainEqual({ kind: 'info', key: 'live.translationOff' });
  });
});

/** A stand-in for the gateway's recognition operations: keys always, usage as `usage` answers. */
function serviceGateway(usage: () => Promise<UsageAnswer>) {
  const keys: RecognitionKeyRequest[] = [];
  const reports: UsageReport[] = [];
  return {
    keys,
    reports,
    asrKey: (request: RecognitionKeyRequest) => {
      keys.push(request);
      return Promise.resolve({ apiKey: `key-${keys.length}`, expiresAt: Date.now() + 3_600_000, wsUrl: 'wss://stt.example.test/ws', maxSessionSeconds: 3600, keyRef: `keyref-${String(keys.length).padStart(5, '0')}`, replayed: false });
    },
    asrUsage: async (report: UsageReport) => {
      reports.push(report);
      return { ...(await usage()), replayed: false };
    },
  };
}

/** Speaks `seconds` in 1 s frames with the fake time running along. */
async function speakSeconds(seconds: number, fromMs: number): Promise<void> {
  for (let i = 0; i < seconds; i += 1) {
    h.audio.frame(new Int16Array(16_000).fill(3000), fromMs + i * 1000);
    await vi.advanceTimersByTimeAsync(1000);
  }
}

describe('the run in the log', () => {
  it('logs the start with its timings, the first text, and statistics every 10 s', async () => {
    setUp();
    expect(await h.controller.start()).toBe('started');
    await h.speak(400);
    h.emit({ type: 'partial', text: 'This is', startMs: 0, endMs: 300 });
    await h.speak(9600);
    expect(h.logs.filter((line) => line.startsWith('info live.'))).toEqual([
      expect.stringMatching(/^info live\.start source=mic device=default setupMs=\d+ readyMs=\d+ connectMs=\d+ state=live$/),
      expect.stringMatching(/^info live\.first_text ms=\d+$/),
      expect.stringMatching(/^info live\.stats state=live frames=\d+ maxLevel=\d\.\d{3} partials=1 finals=0 sinceAsrMs=\d+$/),
    ]);
  });
});

describe('the system going offline and online', () => {
  it('tells the session machine while a run lasts, and no longer after it', async () => {
    setUp();
    expect(await h.controller.start()).toBe('started');
    await h.speak(400);
    h.network(false);
    h.network(true);
    await h.controller.stop();
    h.network(false);
    expect(h.logs.filter((line) => line.includes('session.network_'))).toEqual(['info session session.network_lost', 'info session session.network_recovered']);
  });
});

describe('service mode', () => {
  it('a stop during the ready check ends idle; no key is asked for and nothing connects', async () => {
    const gateway = serviceGateway(() => Promise.resolve({ disabled: false }));
    setUp({ gateway, secretDelayMs: 300 });
    expect(await stopWhileGettingReady()).toBe('failed');
    await h.wait(1000);
    expect(h.session.getState().state).toBe('idle');
    expect(gateway.keys).toEqual([]);
    expect(h.provider.connections).toHaveLength(0);
    expect(h.audio.starts).toBe(0);
    expect(h.notices).toEqual([]);
  });

  it.each<{ name: string; blocked?: 'auth.invalid' | 'user.disabled'; signedOut?: boolean; notice: Notice }>([
    { name: 'an expired sign-in', blocked: 'auth.invalid', notice: { kind: 'error', key: 'official.error.authInvalid', action: 'account' } },
    { name: 'a disabled account', blocked: 'user.disabled', notice: { kind: 'error', key: 'official.error.userDisabled' } },
    { name: 'no stored sign-in', signedOut: true, notice: { kind: 'error', key: 'official.error.authMissing', action: 'account' } },
  ])('fails the start for $name with the gateway text, before any key or capture', async ({ blocked, signedOut, notice }) => {
    const gateway = serviceGateway(() => Promise.resolve({ disabled: false }));
    setUp({ gateway, ...(signedOut === true ? { secrets: {} } : {}) });
    if (blocked !== undefined) h.official.setState({ blocked });
    expect(await h.controller.start()).toBe('failed');
    expect(h.session.getState().state).toBe('idle');
    expect(h.notices).toEqual([notice]);
    expect(h.official.getState().lastError).toBe(blocked ?? 'auth.missing');
    expect(gateway.keys).toEqual([]);
    expect(h.audio.starts).toBe(0);
  });

  it('records on gateway keys for its session and stops with the offline text after 10 minutes of failed usage reports', async () => {
    const gateway = serviceGateway(() => Promise.reject(new GatewayError('network')));
    setUp({ gateway });
    expect(await h.controller.start()).toBe('started');
    await speakSeconds(590, 0);
    expect(h.session.getState().state).toBe('live');
    expect(h.official.getState().meter).toEqual({ verdict: 'ok', offline: true });
    await speakSeconds(20, 590_000);
    await h.drain();
    expect(h.session.getState().state).toBe('idle');
    expect(h.notices).toContainEqual({ kind: 'error', key: 'official.stop.offline', durationMs: 10_000 });
    expect(h.logs).toContain('warn official.recording_stopped reason=offline');
    const session = gateway.keys[0]!.session;
    expect(gateway.reports.every((report) => report.session === session)).toBe(true);
    // The first report after 2 minutes, then every 30 s after a failure, and the final one.
    expect(gateway.reports.map((report) => report.seq)).toEqual(gateway.reports.map((_report, i) => i + 1));
    expect(gateway.reports.at(-1)).toMatchObject({ final: true });
    expect(gateway.reports.length).toBeGreaterThanOrEqual(16);
    expect(h.official.getState().meter).toBeNull();
    const waiting = JSON.parse(h.appState.blobs.get('official-usage') ?? '{}') as { items?: { session: string; final: boolean }[] };
    expect(waiting.items).toEqual([expect.objectContaining({ session, final: true })]);
  });
});
