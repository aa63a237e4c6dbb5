// The page's side of closing the main window, in a real browser against the real
// host: the host's "vorn:close-request" (put on the page's own socket here, as the
// desktop shell sends it when the window manager closes the window) asks about a
// running recording in a dialog, and quits the host at once when nothing records.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page, WebSocketRoute } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { REPO_ROOT, startHost, type RunningHost } from './host.ts';

// The page's test hooks ("?testHooks"), as far as these tests use them.
interface Hooks {
  readonly vornLive?: { session: { setState(patch: { state: string }): void } };
}

const UI_TIMEOUT_MS = 10_000;
const ARTIFACTS = join(REPO_ROOT, 'e2e', 'artifacts');
const LANGUAGES = ['zh-CN', 'en-US'] as const;
const THEMES = ['graphite-dark', 'graphite-light'] as const;
const CLOSE_REQUEST = JSON.stringify({ type: 'event', name: 'vorn:close-request', payload: 'main' });

const QUESTION = {
  'zh-CN': { title: '正在录音', choices: ['取消', '在后台继续录音（点击托盘图标可返回）', '停止录音，保存并退出'] },
  'en-US': {
    title: 'Recording in progress',
    choices: ['Cancel', 'Keep recording in the background (click the tray icon to return)', 'Stop recording, save and quit'],
  },
} as const;

/** Opens the main page with the host's events passing through a socket the test can add to. */
async function openPage(page: Page, host: RunningHost): Promise<() => void> {
  let socket: WebSocketRoute | null = null;
  await page.routeWebSocket(/\/ws$/, (route) => {
    route.connectToServer();
    socket = route;
  });
  const url = new URL(host.url);
  url.searchParams.set('testHooks', '');
  await page.goto(url.href);
  await page.waitForFunction(() => (window as Hooks).vornLive !== undefined, null, { timeout: UI_TIMEOUT_MS });
  assert.ok(socket, 'the page opened no event socket');
  return () => (socket as WebSocketRoute | null)?.send(CLOSE_REQUEST);
}

describe('closing the main window', () => {
  let browser: Browser;
  let vault: string;

  before(async () => {
    browser = await launchBrowser();
    vault = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-exit-')));
    mkdirSync(ARTIFACTS, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    if (vault) rmSync(vault, { recursive: true, force: true });
  });

  const withHost = async (theme: string, language: string, body: (host: RunningHost) => Promise<void>) => {
    const dataDir = mkdtempSync(join(tmpdir(), 'vorn-e2e-exit-data-'));
    writeFileSync(join(dataDir, 'settings.json'), JSON.stringify({ schema: 1, vaultPath: vault, theme, language }));
    const host = await startHost({ dataDir });
    try {
      await body(host);
    } finally {
      await host.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  };

  for (const theme of THEMES) {
    for (const language of LANGUAGES) {
      test(`while recording asks first: ${language}, ${theme}`, async (t) => {
        await withHost(theme, language, async (host) => {
          await withPage(browser, t.name, async (page) => {
            await page.setViewportSize({ width: 1018, height: 659 });
            const close = await openPage(page, host);
            await page.evaluate(() => (window as Hooks).vornLive?.session.setState({ state: 'live' }));
            await page.getByTestId('splash').waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
            close();
            const { title, choices } = QUESTION[language];
            const dialog = page.getByRole('alertdialog', { name: title });
            await dialog.waitFor({ timeout: UI_TIMEOUT_MS });
            assert.deepEqual(await dialog.getByRole('button').allInnerTexts(), choices);
            await page.waitForTimeout(200);
            await page.screenshot({ path: join(ARTIFACTS, `exit-question-${language}-${theme}.png`) });

            await page.keyboard.press('Escape');
            await dialog.waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
            const ended = await Promise.race([host.exited, page.waitForTimeout(500).then(() => 'running')]);
            assert.equal(ended, 'running', 'a cancelled question leaves the app running');
          });
        });
      });
    }
  }

  test('with nothing recording the page has the host quit at once', async (t) => {
    await withHost('graphite-dark', 'en-US', async (host) => {
      await withPage(browser, t.name, async (page) => {
        const close = await openPage(page, host);
        close();
        const ended = await Promise.race([host.exited, page.waitForTimeout(UI_TIMEOUT_MS).then(() => 'still running')]);
        assert.equal(ended, 0, host.output());
        assert.match(host.output(), /app\.exit/);
        assert.doesNotMatch(host.output(), /exit\.wrap_up_failed|exit\.frontend_unresponsive/);
      });
    });
  });
});
