import { useEffect, useRef, useState } from 'react';
import { t } from '../../state/texts';
import { clampPanelWidth } from './panelWidth';

const DRAG_DEAD_ZONE_PX = 3;
const KEY_STEP_PX = 16;
const KEY_SAVE_DELAY_MS = 400;
const TABS = ['keyPoints', 'materials', 'qa'] as const;

interface SidePanelProps {
  readonly width: number;
  readonly viewWidth: number;
  readonly onResize: (width: number) => void;
  readonly onToggle: () => void;
}

/** The panel beside the captions; its tabs fill in as their features arrive. */
export function SidePanel({ width, viewWidth, onResize, onToggle }: SidePanelProps) {
  const [tab, setTab] = useState<(typeof TABS)[number]>('keyPoints');
  const [draft, setDraft] = useState<number | null>(null);
  const saveTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(saveTimer.current), []);
  const shown = clampPanelWidth(draft ?? width, viewWidth);

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    const startX = event.clientX;
    let dragging = false;
    let latest = shown;
    const move = (moveEvent: PointerEvent) => {
      const delta = startX - moveEvent.clientX;
      if (!dragging && Math.abs(delta) < DRAG_DEAD_ZONE_PX) return;
      dragging = true;
      latest = clampPanelWidth(shown + delta, viewWidth);
      setDraft(latest);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (dragging) onResize(latest);
      setDraft(null);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') return onToggle();
    const step = event.key === 'ArrowLeft' ? KEY_STEP_PX : event.key === 'ArrowRight' ? -KEY_STEP_PX : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = clampPanelWidth(shown + step, viewWidth);
    setDraft(next);
    clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(() => {
      onResize(next);
      setDraft(null);
    }, KEY_SAVE_DELAY_MS);
  };

  return (
    <aside className="side-panel" style={{ width: shown }} aria-label={t('live.panel')}>
      <div
        className="panel-divider"
        role="separator"
        aria-orientation="vertical"
        aria-label={t('live.panelResize')}
        title={t('live.panelResize')}
        aria-valuenow={shown}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onDoubleClick={onToggle}
        onKeyDown={onKeyDown}
      />
      <div className="panel-tabs" role="tablist">
        {TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className="panel-tab" onClick={() => setTab(name)}>
            {t(`live.tab.${name}`)}
          </button>
        ))}
      </div>
      <div className="panel-body" role="tabpanel" aria-label={t(`live.tab.${tab}`)}>
        <p className="panel-empty">{t('live.panelEmpty')}</p>
      </div>
    </aside>
  );
}
