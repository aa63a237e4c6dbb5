// Keyboard and mouse shortcuts of the main window. The views attach these to the
// window; they are plain functions of the event so they can be tested without one.

/** The fields of a DOM element that tell whether the user is typing into it. */
interface ElementLike {
  readonly tagName?: unknown;
  readonly isContentEditable?: unknown;
  closest?: (selector: string) => unknown;
}

/** Marks the text editor's container; keys typed inside it belong to the editor. */
export const TEXT_EDITOR_SELECTOR = '[data-text-editor]';

const TYPING_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/** True when keys go to a text field, a select, editable content or the text editor. */
export function isTypingTarget(target: unknown): boolean {
  if (typeof target !== 'object' || target === null) return false;
  const element = target as ElementLike;
  if (typeof element.tagName === 'string' && TYPING_TAGS.has(element.tagName.toUpperCase())) return true;
  if (element.isContentEditable === true) return true;
  return typeof element.closest === 'function' && element.closest(TEXT_EDITOR_SELECTOR) != null;
}

export interface KeyLike {
  readonly key: string;
  readonly code?: string;
  readonly altKey: boolean;
  readonly ctrlKey: boolean;
  readonly shiftKey: boolean;
  readonly metaKey: boolean;
  readonly target: unknown;
  readonly preventDefault: () => void;
}

export interface MouseLike {
  readonly button: number;
  readonly preventDefault: () => void;
}

export interface HistoryMoves {
  back(): void;
  forward(): void;
}

/** Alt+Left and Alt+Right step through the history, except while typing. */
export function handleNavigationKey(event: KeyLike, moves: HistoryMoves): boolean {
  if (!event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return false;
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return false;
  if (isTypingTarget(event.target)) return false;
  event.preventDefault();
  if (event.key === 'ArrowLeft') moves.back();
  else moves.forward();
  return true;
}

const MOUSE_BACK = 3;
const MOUSE_FORWARD = 4;

/**
 * The mouse's back and forward buttons. Their default action is suppressed on press
 * and release, so the web view never navigates the page itself; the step is taken on
 * release.
 */
export function handleNavigationMouse(event: MouseLike, phase: 'down' | 'up', moves: HistoryMoves): boolean {
  if (event.button !== MOUSE_BACK && event.button !== MOUSE_FORWARD) return false;
  event.preventDefault();
  if (phase === 'up') {
    if (event.button === MOUSE_BACK) moves.back();
    else moves.forward();
  }
  return true;
}

/** Ctrl+Z without Shift or Alt, outside text fields (which keep their own undo). */
export function isUndoKey(event: KeyLike): boolean {
  if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return false;
  // The code covers keyboard layouts whose Z key gives another letter.
  if (event.key.toLowerCase() !== 'z' && event.code !== 'KeyZ') return false;
  return !isTypingTarget(event.target);
}

/** What the window needs to offer for the shortcuts. */
export interface InputTarget {
  addEventListener(type: 'keydown', listener: (event: KeyboardEvent) => void): void;
  addEventListener(type: 'mousedown' | 'mouseup', listener: (event: MouseEvent) => void): void;
  removeEventListener(type: 'keydown', listener: (event: KeyboardEvent) => void): void;
  removeEventListener(type: 'mousedown' | 'mouseup', listener: (event: MouseEvent) => void): void;
}

/** Attaches the history shortcuts and Ctrl+Z to `target`; gives the remover. */
export function installShortcuts(target: InputTarget, moves: HistoryMoves, undo: () => void): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (handleNavigationKey(event, moves)) return;
    if (isUndoKey(event)) {
      event.preventDefault();
      undo();
    }
  };
  const onDown = (event: MouseEvent) => void handleNavigationMouse(event, 'down', moves);
  const onUp = (event: MouseEvent) => void handleNavigationMouse(event, 'up', moves);
  target.addEventListener('keydown', onKey);
  target.addEventListener('mousedown', onDown);
  target.addEventListener('mouseup', onUp);
  return () => {
    target.removeEventListener('keydown', onKey);
    target.removeEventListener('mousedown', onDown);
    target.removeEventListener('mouseup', onUp);
  };
}
