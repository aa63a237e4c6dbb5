import { X } from 'lucide-react';
import { useEffect, useId, useState, type ComponentType } from 'react';
import { useStore } from 'zustand';
import type { Shell } from '../bridge/shell';
import { t } from '../state/texts';
import { useMainStores } from './appContext';
import { useLanguage } from './useLanguage';

/** The shell record as the views know it: the shell's facilities and its components. */
export interface ShellRecord extends Shell {
  /** The window's own title-bar buttons, where the window has no system frame. */
  readonly WindowControls: ComponentType;
  /** The update group of the settings page (the version and automatic checks). */
  readonly SettingsExtras: ComponentType;
}

export function createShellRecord(shell: Shell): ShellRecord {
  return {
    ...shell,
    WindowControls: () => <WindowControls shell={shell} />,
    SettingsExtras: () => <SettingsExtras shell={shell} />,
  };
}

/**
 * The main window has the system's own frame, so it needs no buttons of ours. The
 * captions window is frameless: it gets a close button, which only hides it.
 */
export function WindowControls({ shell }: { shell: Pick<Shell, 'platform'> }) {
  useLanguage();
  const { platform } = shell;
  if (platform.window === 'main') return null;
  return (
    <div className="window-controls">
      <button
        type="button"
        className="icon-button"
        aria-label={t('floating.close')}
        title={t('floating.close')}
        onClick={() => void platform.floating.setVisible(false).catch(() => undefined)}
      >
        <X aria-hidden size={16} />
      </button>
    </div>
  );
}

function SettingsExtras({ shell }: { shell: Pick<Shell, 'appVersion'> }) {
  const { settings } = useMainStores();
  const autoCheck = useStore(settings.store, (state) => state.settings.autoUpdateCheck);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    shell.appVersion().then(
      (answer) => current && setVersion(answer),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [shell]);
  return (
    <UpdateGroup version={version} autoCheck={autoCheck} setAutoCheck={(on) => settings.update({ autoUpdateCheck: on })} />
  );
}

export interface UpdateGroupProps {
  /** The running version; null until the host told it. */
  readonly version: string | null;
  readonly autoCheck: boolean;
  readonly setAutoCheck: (on: boolean) => void;
}

export function UpdateGroup({ version, autoCheck, setAutoCheck }: UpdateGroupProps) {
  useLanguage();
  const headingId = useId();
  const hintId = useId();
  return (
    <section className="settings-group" aria-labelledby={headingId}>
      <h2 id={headingId}>
        {t('update.software')}
        {version !== null && ` · v${version}`}
      </h2>
      <label className="switch-row">
        <input
          type="checkbox"
          role="switch"
          checked={autoCheck}
          aria-describedby={hintId}
          onChange={(event) => setAutoCheck(event.target.checked)}
        />
        <span>{t('update.autoCheck')}</span>
      </label>
      <p id={hintId} className="hint">
        {t('update.autoCheckHint')}
      </p>
    </section>
  );
}
