import { CheckCircle2, FolderOpen, RotateCcw } from 'lucide-react';
import { useEffect, useId, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { t } from '../state/texts';
import type { VaultSetup as VaultSetupModel } from '../state/vaultSetup';
import { useLanguage } from './useLanguage';

export function VaultSetup({ setup }: { setup: VaultSetupModel }) {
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
    <main className="setup">
      <form className="setup-card" onSubmit={submit} aria-busy={busy}>
        <h1>{t('vault.setup.title')}</h1>
        <p className="setup-intro">{t('vault.setup.intro')}</p>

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
