import { useCallback, useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { MARK_TAGS, type CaptionLine, type CaptionsStore } from '../../state/stores/captions';
import { t } from '../../state/texts';
import type { MarkEditorStore } from './markEditorStore';

/** Without focus, hover or typed text the editor closes this long after its last touch. */
export const EDITOR_IDLE_MS = 3000;
export const NOTE_MAX_CHARS = 200;

interface MarkEditorProps {
  readonly line: CaptionLine;
  readonly captions: CaptionsStore;
  readonly editor: MarkEditorStore;
  readonly now: () => number;
}

export function MarkEditor({ line, captions, editor, now }: MarkEditorProps) {
  const openedAt = useStore(editor, (state) => state.openedAt);
  const [note, setNote] = useState('');
  const [focused, setFocused] = useState(false);
  const [hovered, setHovered] = useState(false);
  const close = useCallback(() => editor.getState().close(), [editor]);
  const touch = (at: number) => editor.getState().touch(at);

  const held = focused || hovered || note !== '';
  useEffect(() => {
    if (held) return;
    const timer = setTimeout(close, Math.max(0, openedAt + EDITOR_IDLE_MS - now()));
    return () => clearTimeout(timer);
  }, [held, openedAt, close, now]);

  return (
    <div
      className="mark-editor"
      role="group"
      aria-label={t('live.markEditor')}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => {
        setHovered(false);
        touch(now());
      }}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
    >
      <div className="mark-tags">
        {MARK_TAGS.map((tag) => (
          <button
            key={tag}
            type="button"
            className="chip"
            aria-pressed={line.tags?.includes(tag) === true}
            onClick={() => {
              captions.getState().toggleTag(line.id, tag);
              touch(now());
            }}
          >
            {t(`live.markTag.${tag}`)}
          </button>
        ))}
      </div>
      <input
        className="mark-note"
        type="text"
        value={note}
        maxLength={NOTE_MAX_CHARS}
        placeholder={line.note ?? t('live.markNote')}
        aria-label={t('live.markNote')}
        onChange={(event) => setNote(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') close();
          if (event.key !== 'Enter') return;
          const trimmed = note.trim();
          if (trimmed !== '') captions.getState().setNote(line.id, trimmed);
          close();
        }}
      />
    </div>
  );
}
