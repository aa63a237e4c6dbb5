import { AppWindow, Check, ChevronUp, Mic, MonitorSpeaker } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { ProgramEntry } from '../../bridge/audio';
import type { CaptureProgram } from '../../live/controller/api';
import type { AudioSource } from '../../state/settings';
import { t } from '../../state/texts';
import { useLiveDeps } from './liveDeps';

interface Device {
  readonly id: string;
  readonly name: string;
}

function devicesOf(entries: readonly unknown[]): Device[] {
  return entries.flatMap((entry) => {
    const { id, name } = (entry ?? {}) as { id?: unknown; name?: unknown };
    return typeof id === 'string' && typeof name === 'string' ? [{ id, name }] : [];
  });
}

/** The audio-source menu: the source, the devices of the current source, then the programs playing now. */
export function SourceMenu({ disabled }: { disabled: boolean }) {
  const { settings, audio, actions } = useLiveDeps();
  const { source, deviceId } = useStore(settings.store, (state) => state.settings.audio);
  const [open, setOpen] = useState(false);
  const [loopback, setLoopback] = useState(false);
  const [devices, setDevices] = useState<Device[]>([]);
  const [programs, setPrograms] = useState<ProgramEntry[] | null>(null);
  const program = useProgram(actions);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    let current = true;
    audio.capabilities().then(
      (caps) => {
        if (!current) return;
        setLoopback(caps.systemLoopback);
        // A program is captured through the controller only: it is no setting.
        if (!caps.processLoopback || actions === null) return;
        audio.listPrograms().then((found) => current && setPrograms(found), () => current && setPrograms([]));
      },
      () => undefined,
    );
    audio.listDevices(source).then((entries) => current && setDevices(devicesOf(entries)), () => current && setDevices([]));
    menu.current?.querySelector<HTMLElement>('[role=menuitemradio]')?.focus();
    return () => {
      current = false;
    };
  }, [open, source, audio, actions]);

  const choose = (nextSource: AudioSource, nextDevice: string | null, nextProgram: CaptureProgram | null = null) => {
    setOpen(false);
    if (actions !== null) void actions.switchSource(nextSource, nextDevice, nextProgram);
    else settings.update({ audio: { source: nextSource, deviceId: nextDevice } });
  };
  const item = (label: string, checked: boolean, onSelect: () => void, key: string) => (
    <button key={key} type="button" role="menuitemradio" aria-checked={checked} className="menu-item" onClick={onSelect}>
      <Check aria-hidden size={14} className="menu-check" />
      {label}
    </button>
  );
  const SourceIcon = program !== null ? AppWindow : source === 'mic' ? Mic : MonitorSpeaker;
  const onSource = program === null;

  return (
    <div className="source-menu" onKeyDown={(event) => event.key === 'Escape' && setOpen(false)}>
      <button
        type="button"
        className="pill-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('live.source')}
        title={t('live.source')}
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        <SourceIcon aria-hidden size={17} />
        <ChevronUp aria-hidden size={13} />
      </button>
      {open && (
        <div ref={menu} className="menu" role="menu" aria-label={t('live.source')}>
          {item(t('live.sourceMic'), onSource && source === 'mic', () => choose('mic', null), 'mic')}
          {loopback && item(t('live.sourceSystem'), onSource && source === 'system', () => choose('system', null), 'system')}
          <div role="separator" className="menu-separator" />
          {item(t('live.deviceDefault'), onSource && deviceId === null, () => choose(source, null), 'default')}
          {devices.map((device) => item(device.name, onSource && deviceId === device.id, () => choose(source, device.id), device.id))}
          {programs !== null && (
            <div role="group" aria-labelledby="source-menu-programs" className="menu-group">
              <div role="separator" className="menu-separator" />
              <div id="source-menu-programs" role="presentation" className="menu-heading">
                {t('live.sourcePrograms')}
              </div>
              {programs.length === 0 && (
                <div role="menuitem" aria-disabled="true" className="menu-item menu-note">
                  {t('live.sourceProgramsNone')}
                </div>
              )}
              {programs.map(({ pid, name }) =>
                item(name, program?.pid === pid, () => choose(source, deviceId, { pid, name }), `program-${pid}`),
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

/** The program captured now, from the controller; none without one. */
function useProgram(actions: ReturnType<typeof useLiveDeps>['actions']): CaptureProgram | null {
  const state = actions?.state ?? NO_CONTROLLER;
  return useStore(state, (current) => current.program);
}

const NO_CONTROLLER = createStore<{ program: CaptureProgram | null }>(() => ({ program: null }));
