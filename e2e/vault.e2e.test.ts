import assert from 'node:assert/strict';
import { mkdtempSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { startHost, type RunningHost } from './host.ts';

const UI_TIMEOUT_MS = 10_000;

describe('first start: choosing a project folder', () => {
  let host: RunningHost;
  let browser: Browser;
  let scratch: string;

  before(async () => {
    host = await startHost();
    browser = await launchBrowser();
    // Canonical, because the host answers with canonical paths.
    scratch = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-vault-')));
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  /** The page address in `lang`, with the token fragment the host printed. */
  const pageUrl = (lang?: string) => {
    const url = new URL(host.url);
    if (lang) url.searchParams.set('lang', lang);
    return url.href;
  };

  const openSetup = async (page: Page) => {
    await page.goto(pageUrl('en-US'));
    await page.getByRole('heading', { name: 'Choose a project folder' }).waitFor({ timeout: UI_TIMEOUT_MS });
  };

  const pathField = (page: Page) => page.getByLabel('Folder path');
  const createButton = (page: Page) => page.getByRole('button', { name: 'Create and continue' });

  test('opens in Chinese with the default location filled in and the token out of the address', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await page.goto(pageUrl());
      await page.getByRole('heading', { name: '选择项目文件夹' }).waitFor({ timeout: UI_TIMEOUT_MS });

      assert.doesNotMatch(page.url(), /#t=|[0-9a-f]{64}/);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('vorn.token')), host.token);
      const field = page.getByRole('textbox');
      await waitForValue(field, join(host.home, 'Documents', 'vorn'));
    });
  });

  test('"Use default location" puts the default back', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openSetup(page);
      const expected = join(host.home, 'Documents', 'vorn');
      await waitForValue(pathField(page), expected);
      await pathField(page).fill('/somewhere/else');
      await page.getByRole('button', { name: 'Use default location' }).click();
      await waitForValue(pathField(page), expected);
    });
  });

  test('"Create and continue" is disabled while the field is blank', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openSetup(page);
      await pathField(page).fill('   ');
      assert.equal(await createButton(page).isDisabled(), true);
      await pathField(page).fill('/x');
      assert.equal(await createButton(page).isDisabled(), false);
    });
  });

  const refusals = [
    { name: 'a relative path', path: () => 'relative/dir', text: 'Choose a full folder path' },
    { name: 'the path of a file', path: () => fileIn(scratch), text: 'This path is a file, not a folder' },
  ];
  for (const refusal of refusals) {
    test(`refuses ${refusal.name} with its text`, async (t) => {
      await withPage(browser, t.name, async (page) => {
        await openSetup(page);
        await pathField(page).fill(refusal.path());
        await createButton(page).click();

        const error = page.getByTestId('vault-error');
        await error.waitFor({ timeout: UI_TIMEOUT_MS });
        assert.equal((await error.textContent())?.trim(), refusal.text);
        assert.equal(await page.getByTestId('vault-ready').count(), 0);
      });
    });
  }

  test('"Choose folder" disappears when the host has no desktop', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openSetup(page);
      const pick = page.getByRole('button', { name: 'Choose folder' });
      await pick.click();
      await pick.waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
      assert.equal(await page.getByTestId('vault-error').count(), 0);
    });
  });

  // Last: a prepared folder is stored in settings, so the setup screen is gone afterwards.
  test('creates a nested folder that does not exist yet, with its default course folder', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openSetup(page);
      const vault = join(scratch, 'new', 'nested', 'lectures');
      await pathField(page).fill(vault);
      await createButton(page).click();

      const ready = page.getByTestId('vault-ready');
      await ready.waitFor({ timeout: UI_TIMEOUT_MS });
      assert.ok((await ready.textContent())?.includes(vault), 'the prepared path is shown');
      assert.equal(statSync(vault).isDirectory(), true);
      assert.equal(statSync(join(vault, '未分类')).isDirectory(), true);
      assert.equal(await page.getByTestId('vault-error').count(), 0);
    });
  });
});

async function waitForValue(field: ReturnType<Page['getByLabel']>, expected: string): Promise<void> {
  const deadline = Date.now() + UI_TIMEOUT_MS;
  let value = await field.inputValue();
  while (value !== expected && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    value = await field.inputValue();
  }
  assert.equal(value, expected);
}

function fileIn(dir: string): string {
  const file = join(dir, 'a-file.txt');
  writeFileSync(file, 'not a folder');
  return file;
}

