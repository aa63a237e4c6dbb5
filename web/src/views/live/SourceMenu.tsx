import { Check, ChevronUp, Mic, MonitorSpeaker } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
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

/** The audio-source menu: the source, then the devices of the current source. */
export function SourceMenu({ disabled }: { disabled: boolean }) {
  const { settings, audio, actions } = useLiveDeps();
  const { source, deviceId } = useStore(settings.store, (state) => state.settings.audio);
  const [open, setOpen] = useState(false);
  const [loopback, setLoopback] = useState(false);
  const [devices, setDevices] = useState<Device[]>([]);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    let current = true;
    audio.capabilities().then((caps) => current && setLoopback(caps.systemLoopback), () => undefined);
    audio.listDevices(source).then((entries) => current && setDevices(devicesOf(entries)), () => current && setDevices([]));
    menu.current?.querySelector<HTMLElement>('[role=menuitemradio]')?.focus();
    return () => {
      current = false;
    };
  }, [open, source, audio]);

  const choose = (nextSource: AudioSource, nextDevice: string | null) => {
    setOpen(false);
    if (actions !== null) void actions.switchSource(nextSource, nextDevice);
    else settings.update({ audio: { source: nextSource, deviceId: nextDevice } });
  };
  const item = (label: string, checked: boolean, onSelect: () => void, key: string) => (
    <button key={key} type="button" role="menuitemradio" aria-checked={checked} className="menu-item" onClick={onSelect}>
      <Check aria-hidden size={14} className="menu-check" />
      {label}
    </button>
  );
  const SourceIcon = source === 'mic' ? Mic : MonitorSpeaker;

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
          {item(t('live.sourceMic'), source === 'mic', () => choose('mic', null), 'mic')}
          {loopback && item(t('live.sourceSystem'), source === 'system', () => choose('system', null), 'system')}
          <div role="separator" className="menu-separator" />
          {item(t('live.deviceDefault'), deviceId === null, () => choose(source, null), 'default')}
          {devices.map((device) => item(device.name, deviceId === device.id, () => choose(source, device.id), device.id))}
        </div>
      )}
    </div>
  );
}
