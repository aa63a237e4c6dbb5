import { CheckCircle2, FolderOpen, RotateCcw } from 'lucide-react';
import { useEffect, useId, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { issueCanRetry, issueSeverity, issueText, type SettingsStore } from '../state/settings';
import { LANGUAGE_NAMES, LANGUAGES, t } from '../state/texts';
import type { VaultSetup as VaultSetupModel } from '../state/vaultSetup';
import { useLanguage } from './useLanguage';

/** Why settings are not in use as stored, with a retry when reading again may help. */
function SettingsIssueNote({ settings }: { settings: SettingsStore }) {
  useLanguage();
  const issue = useStore(settings.store, (state) => state.issue);
  if (issue === null) return null;
  const error = issueSeverity(issue) === 'error';
  return (
    <div className={error ? 'field-error settings-issue' : 'setup-intro settings-issue'} role={error ? 'alert' : 'status'}>
      <span data-testid="settings-issue">{issueText(issue)}</span>
      {issueCanRetry(issue) && (
        <button type="button" className="secondary" onClick={() => void settings.load()}>
          {t('settings.issue.retry')}
        </button>
      )}
    </div>
  );
}

/** The interface language, chosen before anything else so the rest reads right. */
function LanguageSwitch({ settings }: { settings: SettingsStore }) {
  const current = useStore(settings.store, (state) => state.settings.language);
  return (
    <div className="setup-language" role="group" aria-label={t('settings.general.language')}>
      {LANGUAGES.map((language) => (
        <button
          key={language}
          type="button"
          className="secondary"
          lang={language}
          aria-pressed={language === current}
          onClick={() => settings.update({ language })}
        >
          {LANGUAGE_NAMES[language]}
        </button>
      ))}
    </div>
  );
}

export function VaultSetup({ setup, leaving = false }: { setup: VaultSetupModel; leaving?: boolean }) {
  useLanguage();
  const { path, busy, errorKey, preparedPath, canPick } = useStore(setup.store);
  const fieldId = useId();
  const errorId = useId();

  useEffect(() => {
    void setup.loadDefault();
  }, [setup]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void setup.create();
  };

  return (
    <main className={leaving ? 'setup setup-leaving' : 'setup'}>
      <form className="setup-card" onSubmit={submit} aria-busy={busy}>
        {setup.settings !== null && <LanguageSwitch settings={setup.settings} />}
        <h1>{t('vault.setup.title')}</h1>
        <p className="setup-intro">{t('vault.setup.intro')}</p>
        {setup.settings !== null && <SettingsIssueNote settings={setup.settings} />}

        <label htmlFor={fieldId}>{t('vault.setup.pathLabel')}</label>
        <input
          id={fieldId}
          className="path-field"
          type="text"
          value={path}
          spellCheck={false}
          autoComplete="off"
          autoFocus
          aria-invalid={errorKey !== null}
          aria-describedby={errorKey === null ? undefined : errorId}
          onChange={(event) => setup.setPath(event.target.value)}
        />
        {errorKey !== null && (
          <p id={errorId} className="field-error" role="alert" data-testid="vault-error">
            {t(errorKey)}
          </p>
        )}

        <div className="setup-actions">
          <button type="button" className="secondary" disabled={busy} onClick={() => void setup.useDefault()}>
            <RotateCcw aria-hidden size={16} />
            {t('vault.setup.useDefault')}
          </button>
          {canPick && (
            <button type="button" className="secondary" disabled={busy} onClick={() => void setup.pick()}>
              <FolderOpen aria-hidden size={16} />
              {t('vault.setup.pick')}
            </button>
          )}
          <button type="submit" className="primary" disabled={busy || path.trim() === ''}>
            {t('vault.setup.create')}
          </button>
        </div>

        {preparedPath !== null && (
          <p className="setup-ready" role="status" data-testid="vault-ready">
            <CheckCircle2 aria-hidden size={16} />
            <span>{t('vault.setup.ready')}</span>
            <code>{preparedPath}</code>
          </p>
        )}
      </form>
    </main>
  );
}
