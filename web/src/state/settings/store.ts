import { createStore, type StoreApi } from 'zustand/vanilla';
import { failureCode, messageOf } from '../../bridge/errors';
import type { Log } from '../../bridge/events';
import { t, type Language } from '../texts';
import { applySettingsEffects, type EffectTarget } from './effects';
import { applyPatch, extraKeys, withExtras, type Extras } from './extras';
import { backupStamp, parseSettingsText, serializeSettings } from './file';
import { issueCanRetry, issueSeverity, issueText, type SettingsIssue } from './issues';
import { normalizeSettings } from './normalize';
import { DEFAULT_SETTINGS, FIRST_RUN_SETTINGS, type Settings, type SettingsPatch } from './schema';

/** What the settings store needs from the host; the page's `platform` object has it. */
export interface SettingsPlatform {
  readonly settings: {
    /** The settings file's text, or null when there is none. */
    load(): Promise<string | null>;
    save(json: string): Promise<void>;
    /** Copies the unusable settings file aside; gives the copy's file name. */
    backupCorrupt?(stamp: string): Promise<string>;
  };
}

/** A message for the toast area, ready to show. */
export interface SettingsNotice {
  readonly message: string;
  readonly kind: 'error' | 'warning';
  /** Omitted: the toast area's default. */
  readonly duration?: number;
  readonly action?: { readonly label: string; readonly run: () => void };
}

export interface SettingsStoreOptions {
  readonly log?: Log;
  readonly notify?: (notice: SettingsNotice) => void;
  /** Wall clock in ms: the backup stamp and provider names. */
  readonly now?: () => number;
  /** Waits between load attempts. */
  readonly wait?: (ms: number) => Promise<void>;
  /** The document to theme, given by the page's wiring; none when left out. */
  readonly document?: EffectTarget | null;
  /** Shows the page in this language whatever the settings say (a page opened with "?lang="). */
  readonly languageOverride?: Language | null;
}

export interface SettingsState {
  /** The normalised record; the defaults until loaded. */
  readonly settings: Settings;
  readonly status: 'loading' | 'ready';
  /** True once a load finished, with or without an issue. */
  readonly loaded: boolean;
  readonly issue: SettingsIssue | null;
  /** Changes stay in memory: the file is unreadable, unbacked or from a newer version. */
  readonly readOnly: boolean;
  load(): Promise<void>;
  update(patch: SettingsPatch): void;
}

export interface SettingsStore {
  readonly store: StoreApi<SettingsState>;
  /** Reads the file (again); only the newest of overlapping loads applies. */
  load(): Promise<void>;
  /** Merges a change, normalises, applies it to the page and queues a save. */
  update(patch: SettingsPatch): void;
  /** Resolves once no save is running or waiting (before quitting). */
  flush(): Promise<void>;
}

/** Waits after the 1st, 2nd and 3rd failed read; a host that is still starting gets ~2 s. */
export const LOAD_RETRY_DELAYS_MS = [200, 500, 1000] as const;
export const ISSUE_TOAST_MS = 15_000;

interface LoadOutcome {
  readonly settings: Settings;
  readonly issue: SettingsIssue | null;
  readonly readOnly: boolean;
  readonly extras: Extras;
}

type ReadResult = { readonly text: string | null } | { readonly issue: SettingsIssue };

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createSettingsStore(platform: SettingsPlatform, options: SettingsStoreOptions = {}): SettingsStore {
  const log = options.log ?? (() => undefined);
  const notify = options.notify ?? (() => undefined);
  const now = options.now ?? Date.now;
  const wait = options.wait ?? sleep;
  const target = options.document ?? null;
  const applyEffects = (settings: Settings) =>
    applySettingsEffects(settings, target, options.languageOverride ?? settings.language);

  let loads = 0;
  let extras: Extras = {};
  let skipLogged = false;
  let pending: Settings | null = null;
  let saving = false;
  let saver: Promise<void> = Promise.resolve();

  const readText = async (): Promise<ReadResult> => {
    for (let attempt = 0; ; attempt += 1) {
      try {
        const text = await platform.settings.load();
        return { text: typeof text === 'string' ? text : null };
      } catch (failure) {
        const message = messageOf(failure);
        if (message.startsWith('settings.not_utf8')) {
          // Undecodable bytes are as unusable as bad JSON: backed up and replaced.
          log('error', 'settings.load_failed settings.not_utf8');
          return { text: '' };
        }
        const delay = LOAD_RETRY_DELAYS_MS[attempt];
        log(delay === undefined ? 'error' : 'warn', `settings.load_failed ${message}`);
        if (delay === undefined) {
          return message.startsWith('settings.read_failed')
            ? { issue: { kind: 'readFailed' } }
            : { issue: { kind: 'unavailable', code: failureCode(failure) } };
        }
        await wait(delay);
      }
    }
  };

  const backUp = async (): Promise<string | null> => {
    const backupCorrupt = platform.settings.backupCorrupt?.bind(platform.settings);
    if (backupCorrupt === undefined) {
      log('error', 'settings.backup_failed unsupported');
      return null;
    }
    try {
      return await backupCorrupt(backupStamp(new Date(now())));
    } catch (failure) {
      log('error', `settings.backup_failed ${messageOf(failure)}`);
      return null;
    }
  };

  const readOutcome = async (): Promise<LoadOutcome> => {
    const defaults = { settings: DEFAULT_SETTINGS, extras: {} };
    const read = await readText();
    if ('issue' in read) return { ...defaults, issue: read.issue, readOnly: true };
    const stored = parseSettingsText(read.text);
    if (stored.kind === 'missing') return { settings: FIRST_RUN_SETTINGS, extras: {}, issue: null, readOnly: false };
    if (stored.kind === 'corrupt') {
      const file = await backUp();
      // Without a copy the broken file is all the user has left: never overwrite it.
      if (file === null) return { ...defaults, issue: { kind: 'corruptNoBackup' }, readOnly: true };
      return { ...defaults, issue: { kind: 'corrupt', file }, readOnly: false };
    }
    const normalised = normalizeSettings(stored.record, { now });
    // Live translation is switched on per session, never restored from disk.
    const settings = { ...normalised, translate: { ...normalised.translate, live: false } };
    const outcome = { settings, extras: extraKeys(stored.record) };
    if (stored.schema > 1) {
      log('warn', `settings.newer_schema ${stored.schema}`);
      return { ...outcome, issue: { kind: 'newer', schema: stored.schema }, readOnly: true };
    }
    return { ...outcome, issue: null, readOnly: false };
  };

  const showIssue = (issue: SettingsIssue) => {
    notify({
      message: issueText(issue),
      kind: issueSeverity(issue),
      duration: ISSUE_TOAST_MS,
      ...(issueCanRetry(issue) ? { action: { label: t('settings.issue.retry'), run: () => void load() } } : {}),
    });
  };

  const load = async (): Promise<void> => {
    loads += 1;
    const ticket = loads;
    const outcome = await readOutcome().catch((failure: unknown): LoadOutcome => {
      // Settings never fail the start: whatever broke, the defaults serve, and the
      // file, which could not be used or backed up, is never written over.
      log('error', `settings.load_failed ${messageOf(failure)}`);
      return { settings: DEFAULT_SETTINGS, extras: {}, issue: { kind: 'corruptNoBackup' }, readOnly: true };
    });
    if (ticket !== loads) return;
    extras = outcome.extras;
    skipLogged = false;
    // The page follows first, so whoever hears of the new record sees it applied.
    applyEffects(outcome.settings);
    store.setState({
      settings: outcome.settings,
      status: 'ready',
      loaded: true,
      issue: outcome.issue,
      readOnly: outcome.readOnly,
    });
    if (outcome.issue !== null) showIssue(outcome.issue);
  };

  const runSaver = async (): Promise<void> => {
    try {
      for (let record = pending; record !== null; record = pending) {
        pending = null;
        try {
          await platform.settings.save(serializeSettings(withExtras(record, extras)));
        } catch (failure) {
          log('error', `settings.save_failed ${messageOf(failure)}`);
          notify({ message: t('settings.saveFailed'), kind: 'error' });
        }
      }
    } finally {
      // Cleared in the very step that found nothing pending: a record queued any
      // moment later starts a saver of its own instead of trusting one that is done.
      saving = false;
    }
  };

  const queueSave = (record: Settings) => {
    // One slot: a newer record replaces one not yet written, so the last update wins.
    pending = record;
    if (saving) return;
    saving = true;
    saver = runSaver();
  };

  const update = (patch: SettingsPatch): void => {
    const { settings, status, readOnly } = store.getState();
    const next = normalizeSettings(applyPatch(settings, patch), { now });
    applyEffects(next);
    store.setState({ settings: next });
    if (status === 'ready' && !readOnly) {
      queueSave(next);
    } else if (!skipLogged) {
      skipLogged = true;
      log('warn', `settings.save_skipped ${status === 'ready' ? 'read_only' : 'not_loaded'}`);
    }
  };

  const flush = async (): Promise<void> => {
    while (saving) await saver.catch(() => undefined);
  };

  const store = createStore<SettingsState>(() => ({
    settings: DEFAULT_SETTINGS,
    status: 'loading',
    loaded: false,
    issue: null,
    readOnly: false,
    load,
    update,
  }));

  return { store, load, update, flush };
}
