import { PanelRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { reducesMotion } from '../../app/appearance';
import { isSessionIdle } from '../../state/stores/session';
import { t } from '../../state/texts';
import { useLanguage } from '../useLanguage';
import { CaptionColumn } from './CaptionColumn';
import { ControlPill } from './ControlPill';
import { useLiveDeps } from './liveDeps';
import { SidePanel } from './SidePanel';
import './live.css';

/** The main window's first page: captions, the control pill and the side panel. */
export function LiveView() {
  useLanguage();
  const { settings } = useLiveDeps();
  const reduceMotion = useStore(settings.store, (state) => state.settings.reduceMotion);
  const reduced = reducesMotion(reduceMotion, useSystemReducedMotion());
  const panel = usePanel();
  const viewWidth = useViewWidth();

  return (
    <div className="live-view">
      <section className="live-main">
        <button
          type="button"
          className="icon-button panel-toggle"
          aria-label={t('live.panelToggle')}
          aria-pressed={panel.open}
          onClick={panel.toggle}
        >
          <PanelRight aria-hidden size={18} />
        </button>
        <CaptionColumn reducedMotion={reduced} />
        <ControlPill reducedMotion={reduced} />
      </section>
      {panel.open && (
        <SidePanel
          width={panel.width}
          viewWidth={viewWidth}
          onToggle={panel.toggle}
          onResize={(width) => settings.update({ rightPanelWidth: width })}
        />
      )}
    </div>
  );
}

/**
 * On an empty page with nothing recording the panel follows a flag of its own, so a
 * glance at it does not change the saved layout; otherwise it follows the setting.
 */
function usePanel() {
  const { settings, captions, session, sidePanel } = useLiveDeps();
  const { rightPanelOpen, rightPanelWidth } = useStore(settings.store, (state) => state.settings);
  const empty = useStore(captions, (state) => state.lines.length === 0);
  const idle = useStore(session, (state) => isSessionIdle(state.state));
  const ownOpen = useStore(sidePanel, (state) => state.open);
  const usesOwnFlag = empty && idle;
  return {
    open: usesOwnFlag ? ownOpen : rightPanelOpen,
    width: rightPanelWidth,
    toggle: () =>
      usesOwnFlag ? sidePanel.setState({ open: !ownOpen }) : settings.update({ rightPanelOpen: !settings.store.getState().settings.rightPanelOpen }),
  };
}

function useSystemReducedMotion(): boolean {
  const [reduced, setReduced] = useState(() => window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  useEffect(() => {
    const query = window.matchMedia('(prefers-reduced-motion: reduce)');
    const onChange = () => setReduced(query.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return reduced;
}

function useViewWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}
