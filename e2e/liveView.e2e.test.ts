import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { REPO_ROOT, startHost, type RunningHost } from './host.ts';

// The page's test hooks ("?testHooks"), as far as these tests use them.
interface CaptionInput {
  id: string;
  startMs: number;
  wallMs: number;
  source: string;
  sourceLang?: string;
  translation: string | null;
  expectTranslation: boolean;
  paragraphStart: boolean;
  speaker?: string;
  bookmarked?: boolean;
  gap?: { fromMs: number; toMs: number };
}
declare global {
  interface Window {
    vornLive?: {
      captions: {
        getState(): {
          commit(line: CaptionInput): void;
          setLive(text: string, wallMs: number | null): void;
          setLiveTranslation(source: string, text: string): void;
        };
      };
      session: { setState(patch: { state: string }): void };
    };
  }
}

const UI_TIMEOUT_MS = 10_000;
const ARTIFACTS = join(REPO_ROOT, 'e2e', 'artifacts');
const LANGUAGES = ['zh-CN', 'en-US'] as const;
const THEMES = ['graphite-dark', 'graphite-light'] as const;
type Language = (typeof LANGUAGES)[number];

const NAMES: Record<Language, { start: string; stop: string; pause: string; mark: string; captions: string; lineMenu: string; source: string; programs: string }> = {
  'zh-CN': { start: '开始录制', stop: '停止录制', pause: '暂停', mark: '标记', captions: '实时字幕', lineMenu: '字幕行操作', source: '音频来源', programs: '程序' },
  'en-US': { start: 'Start', stop: 'Stop', pause: 'Pause', mark: 'Mark', captions: 'Live captions', lineMenu: 'Line actions', source: 'Audio source', programs: 'Programs' },
};

/** Committed lines of a short lecture: speakers, a paragraph, a gap, a line already in the target language. */
function feedLecture(page: Page): Promise<void> {
  return page.evaluate(() => {
    const hooks = window.vornLive;
    if (hooks === undefined) throw new Error('the page has no test hooks');
    const { commit, setLive, setLiveTranslation } = hooks.captions.getState();
    const base = Date.UTC(2026, 11, 15, 6, 30, 0);
    const sentences: Array<[string, string | null, string]> = [
      ['Today we look at how neurons pass signals along the axon.', '今天我们来看神经元如何沿轴突传递信号。', '1'],
      ['The membrane keeps a resting potential of about minus seventy millivolts.', '细胞膜维持约负七十毫伏的静息电位。', '1'],
      ['Could you repeat the number?', '你能重复一下那个数字吗？', '2'],
      ['Minus seventy. Sodium channels open when the threshold is reached.', '负七十。达到阈值时钠通道打开。', '1'],
    ];
    sentences.forEach(([source, translation, speaker], index) =>
      commit({
        id: `s${index}`,
        startMs: index * 6000,
        wallMs: base + index * 6000,
        source,
        translation,
        expectTranslation: true,
        paragraphStart: index === 0,
        speaker,
      }),
    );
    commit({ id: 'g1', startMs: 24000, wallMs: base + 24000, source: 'Audio gap · 12 sec', translation: null, expectTranslation: false, paragraphStart: false, gap: { fromMs: 24000, toMs: 36000 } });
    commit({ id: 's4', startMs: 36000, wallMs: base + 36000, source: '这一段老师直接用中文讲。', sourceLang: 'zh', translation: null, expectTranslation: false, paragraphStart: true, speaker: '1', bookmarked: true });
    commit({ id: 's5', startMs: 42000, wallMs: base + 42000, source: 'Potassium channels then restore the potential.', translation: '随后钾通道使电位恢复。', expectTranslation: true, paragraphStart: false, speaker: '1' });
    setLive('The refractory period prevents the signal from', base + 48000);
    setLiveTranslation('The refractory period prevents the signal from', '不应期阻止信号');
    hooks.session.setState({ state: 'live' });
  });
}

describe('live view and captions window', () => {
  let host: RunningHost;
  let browser: Browser;
  let vault: string;

  before(async () => {
    host = await startHost();
    browser = await launchBrowser();
    vault = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-liveview-')));
    mkdirSync(ARTIFACTS, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (vault) rmSync(vault, { recursive: true, force: true });
  });

  const useSettings = (theme: string, language: Language) =>
    writeFileSync(join(host.dataDir, 'settings.json'), JSON.stringify({ schema: 1, vaultPath: vault, theme, language }));

  const pageUrl = (window?: 'floating') => {
    const url = new URL(host.url);
    url.searchParams.set('testHooks', '');
    if (window) url.searchParams.set('window', window);
    return url.href;
  };

  for (const language of LANGUAGES) {
    test(`the controls are found by name in ${language}`, async (t) => {
      useSettings('graphite-dark', language);
      await withPage(browser, t.name, async (page) => {
        const names = NAMES[language];
        await page.goto(pageUrl());
        await page.getByRole('button', { name: names.start, exact: true }).waitFor({ timeout: UI_TIMEOUT_MS });
        await page.waitForFunction(() => window.vornLive !== undefined);
        await page.evaluate(() => window.vornLive?.session.setState({ state: 'live' }));
        for (const name of [names.stop, names.pause, names.mark]) {
          await page.getByRole('button', { name, exact: true }).waitFor({ timeout: UI_TIMEOUT_MS });
        }
        assert.equal(await page.getByRole('log', { name: names.captions }).count(), 1);
        // The recording clock has just started: seconds, not the age of the clock it reads.
        assert.match(await page.locator('.recording-clock').innerText(), /^0:0\d$/);
      });
    });
  }

  test('the mark button marks the latest sentence and opens its note editor', async (t) => {
    useSettings('graphite-dark', 'en-US');
    await withPage(browser, t.name, async (page) => {
      await page.goto(pageUrl());
      await page.waitForFunction(() => window.vornLive !== undefined, null, { timeout: UI_TIMEOUT_MS });
      await page.evaluate(() => {
        const hooks = window.vornLive!;
        hooks.captions.getState().commit({ id: 'a', startMs: 0, wallMs: 0, source: 'One sentence.', translation: null, expectTranslation: false, paragraphStart: false });
        hooks.session.setState({ state: 'live' });
      });
      const mark = page.getByRole('button', { name: 'Mark', exact: true });
      await mark.click();
      await page.getByRole('group', { name: 'Mark note' }).waitFor({ timeout: UI_TIMEOUT_MS });
      assert.equal(await mark.getAttribute('aria-pressed'), 'true');
      await page.getByRole('textbox', { name: 'Note' }).fill('  ask about this  ');
      await page.keyboard.press('Enter');
      await page.getByRole('group', { name: 'Mark note' }).waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
      const note = await page.evaluate(() => (window.vornLive!.captions.getState() as unknown as { lines: Array<{ note?: string }> }).lines[0]?.note);
      assert.equal(note, 'ask about this');
    });
  });

  test('a reader scrolled away keeps their place when the panel opens, and comes back to live', async (t) => {
    useSettings('graphite-light', 'en-US');
    await withPage(browser, t.name, async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.goto(pageUrl());
      await page.waitForFunction(() => window.vornLive !== undefined, null, { timeout: UI_TIMEOUT_MS });
      await page.evaluate(() => {
        const { commit } = window.vornLive!.captions.getState();
        for (let index = 0; index < 400; index += 1) {
          const source = `Sentence ${index}: ` + 'a fairly long line of lecture text that wraps when the column narrows '.repeat(1 + (index % 3));
          commit({ id: `l${index}`, startMs: index * 1000, wallMs: index * 1000, source, translation: null, expectTranslation: false, paragraphStart: false });
        }
      });
      const column = page.getByRole('log', { name: 'Live captions' });
      assert.ok((await page.locator('[data-line-id]').count()) < 120, 'only the tail is rendered while following');
      await column.hover();
      await page.mouse.wheel(0, -1500);
      const back = page.getByRole('button', { name: /^Back to live/ });
      await back.waitFor({ timeout: UI_TIMEOUT_MS });
      // Earlier lines are added while the reader is away.
      await page.locator('[data-line-id="l0"]').waitFor({ state: 'attached', timeout: UI_TIMEOUT_MS });

      const anchorTop = () =>
        page.evaluate(() => {
          const element = document.querySelector('[role=log]')!;
          const box = element.getBoundingClientRect();
          const line = box.top + element.clientHeight * 0.4;
          const row = [...element.querySelectorAll('[data-line-id]')].find((candidate) => candidate.getBoundingClientRect().bottom > line)!;
          return { id: row.getAttribute('data-line-id'), top: row.getBoundingClientRect().top };
        });
      const before = await anchorTop();
      await page.getByRole('button', { name: 'Show or hide the side panel' }).click();
      await page.waitForTimeout(200);
      const after = await page.evaluate((id) => document.querySelector(`[data-line-id="${id}"]`)!.getBoundingClientRect().top, before.id);
      assert.ok(Math.abs(after - before.top) < 4, `the row moved from ${before.top} to ${after}`);
      await page.screenshot({ path: join(ARTIFACTS, 'live-away-en-US-graphite-light.png') });

      await back.click();
      await back.waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
      await page.waitForFunction(() => {
        const element = document.querySelector('[role=log]')!;
        return element.scrollHeight - element.clientHeight - element.scrollTop < 2;
      });
    });
  });

  test('the captions window sends its pin command back and shows the answer', async (t) => {
    useSettings('graphite-dark', 'en-US');
    await withPage(browser, t.name, async (page) => {
      await page.goto(pageUrl());
      await page.waitForFunction(() => window.vornLive !== undefined, null, { timeout: UI_TIMEOUT_MS });
      const floating = await browser.context.newPage();
      try {
        await floating.goto(pageUrl('floating'));
        await floating.getByRole('button', { name: 'Stop keeping on top' }).click({ timeout: UI_TIMEOUT_MS });
        await floating.getByRole('button', { name: 'Keep on top' }).waitFor({ timeout: UI_TIMEOUT_MS });
      } finally {
        await floating.close();
      }
    });
  });

  for (const theme of THEMES) {
    for (const language of LANGUAGES) {
      test(`screenshots: ${language}, ${theme}`, async (t) => {
        useSettings(theme, language);
        await withPage(browser, t.name, async (page) => {
          // The main window's size on a 1920 x 1080 monitor, and the captions window's default.
          await page.setViewportSize({ width: 1018, height: 659 });
          await page.goto(pageUrl());
          await page.getByRole('log', { name: NAMES[language].captions }).waitFor({ timeout: UI_TIMEOUT_MS });
          await page.screenshot({ path: join(ARTIFACTS, `live-empty-${language}-${theme}.png`) });
          await feedLecture(page);
          await page.getByText('Potassium channels then restore the potential.').waitFor({ timeout: UI_TIMEOUT_MS });

          const floating = await browser.context.newPage();
          try {
            await floating.setViewportSize({ width: 420, height: 200 });
            await floating.goto(pageUrl('floating'));
            await floating.getByText('不应期阻止信号').waitFor({ timeout: UI_TIMEOUT_MS });
            // A line already in the target language shows once, without a translation line.
            assert.equal(await floating.getByText('这一段老师直接用中文讲。').count(), 1);
            await floating.mouse.move(200, 12);
            await floating.waitForTimeout(300);
            await floating.screenshot({ path: join(ARTIFACTS, `floating-${language}-${theme}.png`) });
          } finally {
            await floating.close();
          }
          await page.waitForTimeout(400);
          await page.screenshot({ path: join(ARTIFACTS, `live-${language}-${theme}.png`) });

          const names = NAMES[language];
          await page.locator('[data-line-id="s1"]').click({ button: 'right', position: { x: 160, y: 12 } });
          const lineMenu = page.getByRole('menu', { name: names.lineMenu });
          await lineMenu.waitFor({ timeout: UI_TIMEOUT_MS });
          assert.equal(await lineMenu.getByRole('menuitem').count(), 3);
          await page.screenshot({ path: join(ARTIFACTS, `line-menu-${language}-${theme}.png`) });
          await page.keyboard.press('Escape');
          await lineMenu.waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });

          await page.getByRole('button', { name: names.source }).click();
          await page.getByRole('group', { name: names.programs }).waitFor({ timeout: UI_TIMEOUT_MS });
          await page.screenshot({ path: join(ARTIFACTS, `source-menu-${language}-${theme}.png`) });
        });
      });
    }
  }
});
