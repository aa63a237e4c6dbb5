import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { t } from '../../state/texts';
import type { ConfirmChoice, ConfirmStore } from '../../state/stores/confirm';
import { useLanguage } from '../useLanguage';
import './dialog.css';

export interface ConfirmDialogProps {
  readonly title: string;
  readonly body?: string;
  readonly cancelLabel: string;
  readonly choices: ReadonlyArray<{ readonly id: string; readonly label: string; readonly tone: ConfirmChoice['tone'] }>;
  /** The chosen id, or null for cancel (the button, Escape). */
  readonly onAnswer: (choice: string | null) => void;
}

/**
 * A modal question. Focus starts on Cancel, the choice that changes nothing, stays
 * inside the dialog while it is open and goes back where it was afterwards.
 */
export function ConfirmDialog({ title, body, cancelLabel, choices, onAnswer }: ConfirmDialogProps) {
  const titleId = useId();
  const bodyId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const before = document.activeElement;
    cancel.current?.focus();
    return () => {
      if (before instanceof HTMLElement) before.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onAnswer(null);
      return;
    }
    if (event.key === 'Tab') keepFocusInside(event, dialog.current);
  };

  return (
    <div className="dialog-backdrop">
      <div
        ref={dialog}
        className="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={body === undefined ? undefined : bodyId}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} className="dialog-title">
          {title}
        </h2>
        {body !== undefined && (
          <p id={bodyId} className="dialog-body">
            {body}
          </p>
        )}
        <div className="dialog-actions">
          <button ref={cancel} type="button" className="dialog-button" onClick={() => onAnswer(null)}>
            {cancelLabel}
          </button>
          {choices.map((choice) => (
            <button key={choice.id} type="button" className={`dialog-button is-${choice.tone}`} onClick={() => onAnswer(choice.id)}>
              {choice.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

function keepFocusInside(event: KeyboardEvent, container: HTMLElement | null): void {
  if (container === null) return;
  const buttons = [...container.querySelectorAll<HTMLElement>('button:not([disabled])')];
  const first = buttons[0];
  const last = buttons[buttons.length - 1];
  if (first === undefined || last === undefined) return;
  const active = document.activeElement;
  const leaving = event.shiftKey ? active === first || !container.contains(active) : active === last || !container.contains(active);
  if (!leaving) return;
  event.preventDefault();
  (event.shiftKey ? last : first).focus();
}

/** The main window's open confirmation question, in the current language. */
export function ConfirmQuestionDialog({ store }: { store: ConfirmStore }) {
  useLanguage();
  const open = useStore(store, (state) => state.open);
  if (open === null) return null;
  const { question, answer } = open;
  return (
    <ConfirmDialog
      title={t(question.title)}
      {...(question.body === undefined ? {} : { body: t(question.body) })}
      cancelLabel={t(question.cancel)}
      choices={question.choices.map((choice) => ({ id: choice.id, label: t(choice.label), tone: choice.tone }))}
      onAnswer={answer}
    />
  );
}
