import { House, Lightbulb, Pause, Pin, PinOff, Play } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import type { FloatingGroup } from '../../bridge/desktop';
import type { FloatingMirrorState } from '../../app/floating';
import { applyAppearance } from '../../state/settings';
import { setLanguage, t } from '../../state/texts';
import { useLanguage } from '../useLanguage';
import { readSnapshot, type FloatingLine } from './snapshot';
import './floating.css';

const BAR_ZONE_PX = 36;
const BAR_LINGER_MS = 600;

interface FloatingCaptionsProps {
  readonly mirror: StoreApi<FloatingMirrorState>;
  readonly floating: Pick<FloatingGroup, 'command' | 'startDrag'>;
}

/** The captions window: mirrors what the main window publishes and sends commands back. */
export function FloatingCaptions({ mirror, floating }: FloatingCaptionsProps) {
  useLanguage();
  const snapshot = readSnapshot(useStore(mirror, (state) => state.state));
  const barShown = useBarHover();
  const send = (command: string) => void floating.command(command).catch(() => undefined);
  // The window has no frame: a press anywhere but on a control moves it.
  const drag = (event: React.PointerEvent) => {
    if (event.button !== 0 || (event.target as Element).closest('button') !== null) return;
    void floating.startDrag().catch(() => undefined);
  };

  useEffect(() => {
    applyAppearance(document.documentElement, { theme: snapshot.theme, reduceMotion: 'system' });
    setLanguage(snapshot.language);
  }, [snapshot.theme, snapshot.language]);

  const recording = snapshot.state === 'live' || snapshot.state === 'paused' || snapshot.state === 'reconnecting';
  const PinIcon = snapshot.pinned ? PinOff : Pin;
  const pinLabel = t(snapshot.pinned ? 'floating.unpin' : 'floating.pin');
  const pauseLabel = t(snapshot.state === 'paused' ? 'floating.resume' : 'floating.pause');

  return (
    <div className="floating-captions" data-state={snapshot.state} onPointerDown={drag}>
      <div className={`floating-bar ${barShown ? 'is-shown' : ''}`} role="toolbar" aria-label={t('floating.bar')}>
        <button type="button" className="icon-button" aria-label={pinLabel} title={pinLabel} aria-pressed={snapshot.pinned} onClick={() => send('toggle-pin')}>
          <PinIcon aria-hidden size={15} />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label={t('floating.highlights')}
          title={t('floating.highlights')}
          aria-pressed={snapshot.stageOn}
          onClick={() => send('toggle-stage')}
        >
          <Lightbulb aria-hidden size={15} />
        </button>
        {recording && (
          <button type="button" className="icon-button" aria-label={pauseLabel} title={pauseLabel} onClick={() => send('toggle-pause')}>
            {snapshot.state === 'paused' ? <Play aria-hidden size={15} /> : <Pause aria-hidden size={15} />}
          </button>
        )}
        <button type="button" className="icon-button" aria-label={t('floating.showMain')} title={t('floating.showMain')} onClick={() => send('show-main')}>
          <House aria-hidden size={15} />
        </button>
      </div>
      <div className="floating-lines" role="log" aria-live="polite" aria-label={t('floating.captions')}>
        {snapshot.lines.map((line) => (
          <FloatingLineView key={line.id} line={line} />
        ))}
        {snapshot.live.text !== '' && (
          <div className="floating-line is-live">
            <div className="floating-source">{snapshot.live.text}</div>
            {snapshot.live.translation !== '' && <div className="floating-translation">{snapshot.live.translation}</div>}
          </div>
        )}
      </div>
      {snapshot.stageOn && snapshot.stage !== null && (
        <div className="floating-stage">
          <strong>{snapshot.stage.title}</strong>
          <span>{snapshot.stage.body}</span>
        </div>
      )}
    </div>
  );
}

function FloatingLineView({ line }: { line: FloatingLine }) {
  if (line.gap) return <div className="floating-line is-gap">{line.source}</div>;
  if (line.sourceLang !== undefined) {
    return (
      <div className="floating-line">
        <div className="floating-translation">{line.source}</div>
      </div>
    );
  }
  return (
    <div className="floating-line">
      <div className="floating-source">{line.source}</div>
      {line.translation !== null && line.translation !== '' && <div className="floating-translation">{line.translation}</div>}
    </div>
  );
}

/** The bar shows while the pointer is in the top band and lingers briefly after. */
function useBarHover(): boolean {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      if (event.clientY <= BAR_ZONE_PX) {
        clearTimeout(timer.current);
        setShown(true);
      } else leave();
    };
    const leave = () => {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setShown(false), BAR_LINGER_MS);
    };
    document.addEventListener('pointermove', onMove);
    document.documentElement.addEventListener('pointerleave', leave);
    return () => {
      clearTimeout(timer.current);
      document.removeEventListener('pointermove', onMove);
      document.documentElement.removeEventListener('pointerleave', leave);
    };
  }, []);
  return shown;
}
