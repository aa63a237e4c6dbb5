import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Locator, Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { startHost, type RunningHost } from './host.ts';

const UI_TIMEOUT_MS = 10_000;
const SETTINGS_FILE = 'settings.json';
const GARBAGE = '{"theme": "graphite-light", this is not JSON\n';

const setupHeading = (page: Page, language: 'zh-CN' | 'en-US') =>
  page.getByRole('heading', { name: language === 'zh-CN' ? '选择项目文件夹' : 'Choose a project folder' });

/** The settings file as the host wrote it, or null while there is none. */
function readSettingsFile(host: RunningHost): string | null {
  const file = join(host.dataDir, SETTINGS_FILE);
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
}

/** Waits until the settings file parses and `accept` holds for it; gives the text. */
async function waitForSettingsFile(host: RunningHost, accept: (record: Record<string, unknown>) => boolean): Promise<string> {
  const deadline = Date.now() + UI_TIMEOUT_MS;
  let text = readSettingsFile(host);
  for (;;) {
    if (text !== null) {
      try {
        if (accept(JSON.parse(text) as Record<string, unknown>)) return text;
      } catch {
        // Not (yet) the file we are waiting for.
      }
    }
    if (Date.now() > deadline) assert.fail(`settings file never matched; last text: ${text}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
    text = readSettingsFile(host);
  }
}

async function waitForText(locator: Locator, expected: string): Promise<void> {
  const deadline = Date.now() + UI_TIMEOUT_MS;
  let text = await locator.textContent();
  while (text?.trim() !== expected && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    text = await locator.textContent();
  }
  assert.equal(text?.trim(), expected);
}

/** Passes when `locator` matches nothing now and for the next moments. */
async function staysAbsent(locator: Locator, ms = 500): Promise<void> {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    assert.equal(await locator.count(), 0);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('settings: changes made on the page survive a reload', () => {
  let host: RunningHost;
  let browser: Browser;
  let scratch: string;

  before(async () => {
    host = await startHost();
    browser = await launchBrowser();
    // Canonical, because the host answers with canonical paths.
    scratch = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-settings-')));
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test('the chosen language and the prepared project folder are kept', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await page.goto(host.url);
      await setupHeading(page, 'zh-CN').waitFor({ timeout: UI_TIMEOUT_MS });
      assert.equal(readSettingsFile(host), null, 'nothing is written before a change');

      await page.getByRole('button', { name: 'English' }).click();
      await setupHeading(page, 'en-US').waitFor({ timeout: UI_TIMEOUT_MS });
      const written = await waitForSettingsFile(host, (record) => record['language'] === 'en-US');
      assert.match(written, /^\{\n {2}"schema": 1,\n/, 'two-space indentation, schema first');
      assert.ok(written.endsWith('}\n'), 'one final newline');

      await page.reload();
      await setupHeading(page, 'en-US').waitFor({ timeout: UI_TIMEOUT_MS });
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en-US');

      const vault = join(scratch, 'lectures');
      await page.getByLabel('Folder path').fill(vault);
      await page.getByRole('button', { name: 'Create and continue' }).click();
      await page.getByTestId('vault-ready').waitFor({ timeout: UI_TIMEOUT_MS });
      const withVault = await waitForSettingsFile(host, (record) => record['vaultPath'] === vault);
      assert.equal((JSON.parse(withVault) as Record<string, unknown>)['language'], 'en-US', 'the earlier change is kept');

      await page.reload();
      // Only loaded settings switch the page to English, so from here on they are in effect.
      await page.waitForFunction(() => document.documentElement.lang === 'en-US', null, { timeout: UI_TIMEOUT_MS });
      await staysAbsent(setupHeading(page, 'en-US'));
      await staysAbsent(setupHeading(page, 'zh-CN'));
      assert.equal(await page.getByTestId('settings-issue').count(), 0);
    });
  });
});

describe('settings: a corrupt settings file', () => {
  let host: RunningHost;
  let browser: Browser;

  before(async () => {
    host = await startHost();
    // The host reads settings only when the page asks for them, so this is before any use.
    writeFileSync(join(host.dataDir, SETTINGS_FILE), GARBAGE);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('is backed up, reported, and replaced by the defaults at the next change', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await page.goto(host.url);
      const issue = page.getByTestId('settings-issue');
      await issue.waitFor({ timeout: UI_TIMEOUT_MS });
      const shown = (await issue.textContent())?.trim() ?? '';
      const match = /^设置文件已损坏，已备份为 (settings\.json\.corrupt-\d{8}-\d{6}(?:-\d+)?) 并恢复默认设置$/.exec(shown);
      assert.ok(match?.[1], `unexpected issue text: ${shown}`);
      const backup = match[1];

      assert.deepEqual(readdirSync(host.dataDir).filter((name) => name.startsWith(`${SETTINGS_FILE}.corrupt-`)), [backup]);
      assert.equal(readFileSync(join(host.dataDir, backup), 'utf8'), GARBAGE, 'the backup holds the old bytes');
      assert.equal(readSettingsFile(host), GARBAGE, 'nothing is written before a change');
      // Defaults are in use: the setup screen asks for a project folder again.
      await setupHeading(page, 'zh-CN').waitFor({ timeout: UI_TIMEOUT_MS });

      await page.getByRole('button', { name: 'English' }).click();
      await waitForText(issue, `The settings file was corrupted. Backed up as ${backup} and restored defaults`);
      const replaced = await waitForSettingsFile(host, (record) => record['language'] === 'en-US');
      assert.equal((JSON.parse(replaced) as Record<string, unknown>)['theme'], 'graphite-dark', 'defaults, not the old file');
    });
  });
});
