import { Bookmark, FilePlus2, Pause, Play, Square, TriangleAlert } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useStore } from 'zustand';
import { t } from '../../state/texts';
import { LevelBars } from './LevelBars';
import { useLiveDeps } from './liveDeps';
import { isRecording, markPressed, runMarkAction } from './markAction';
import { SourceMenu } from './SourceMenu';

export function ControlPill({ reducedMotion }: { reducedMotion: boolean }) {
  const deps = useLiveDeps();
  const { captions, session, actions, markEditor, newRecording, onMissingKey, now } = deps;
  const link = useStore(session);
  const pressed = useStore(captions, markPressed);
  const hasLecture = useStore(captions, (state) => state.lines.some((line) => line.gap === undefined));
  const [starting, setStarting] = useState(false);
  const onLevel = useMemo(() => (actions === null ? null : (listener: (level: number) => void) => actions.onLevel(listener)), [actions]);

  const recording = isRecording(link.state) && !link.stopping;
  const busy = link.stopping || link.preparingContinuation;
  const start = async () => {
    if (actions === null) return;
    setStarting(true);
    try {
      if ((await actions.startEntry()) === 'missing-key') onMissingKey();
    } finally {
      setStarting(false);
    }
  };

  return (
    <div className="control-pill" role="toolbar" aria-label={t('live.controls')} data-state={link.state}>
      {recording || link.state === 'connecting' ? (
        <>
          <button
            type="button"
            className="pill-button is-stop"
            aria-label={t('live.stop')}
            title={t('live.stop')}
            disabled={link.stopping || actions === null}
            onClick={() => void actions?.stop()}
          >
            <Square aria-hidden size={14} fill="currentColor" />
            {link.state === 'reconnecting' && !link.reconnectPlanned ? (
              <TriangleAlert aria-hidden size={15} className="pill-warning" />
            ) : (
              <LevelBars onLevel={onLevel} reducedMotion={reducedMotion} />
            )}
          </button>
          <button
            type="button"
            className="pill-button"
            aria-label={t('live.mark')}
            title={t(pressed ? 'live.markPending' : 'live.mark')}
            aria-pressed={pressed}
            disabled={link.state === 'connecting' || busy}
            onClick={() => runMarkAction(session.getState(), captions, markEditor, now())}
          >
            <Bookmark aria-hidden size={17} fill={pressed ? 'currentColor' : 'none'} />
          </button>
          <PauseButton paused={link.state === 'paused'} disabled={!recording || actions === null} />
        </>
      ) : (
        <button
          type="button"
          className="pill-button is-start"
          disabled={actions === null || starting || link.preparingContinuation || link.switchingSource}
          onClick={() => void start()}
        >
          <span className="record-dot" aria-hidden />
          {t(hasLecture ? 'live.continue' : 'live.start')}
        </button>
      )}
      {(hasLecture || recording) && (
        <button
          type="button"
          className="pill-button"
          aria-label={t('live.newRecording')}
          title={t('live.newRecording')}
          disabled={busy || starting || link.switchingSource || actions === null}
          onClick={newRecording}
        >
          <FilePlus2 aria-hidden size={17} />
        </button>
      )}
      <SourceMenu disabled={busy} />
    </div>
  );
}

function PauseButton({ paused, disabled }: { paused: boolean; disabled: boolean }) {
  const { actions } = useLiveDeps();
  const label = t(paused ? 'live.resume' : 'live.pause');
  return (
    <button
      type="button"
      className="pill-button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => (paused ? actions?.resume() : actions?.pause())}
    >
      {paused ? <Play aria-hidden size={17} /> : <Pause aria-hidden size={17} />}
    </button>
  );
}
