import type { SessionState } from '../../state/stores/session';
import { isLanguage, type Language } from '../../state/texts';
import { THEMES, type Theme } from '../../state/settings';

// What the main window publishes to the captions window ("vorn:float:state"), and the
// reading of it on the other side: the captions window trusts nothing it receives.

export interface FloatingLine {
  readonly id: string;
  readonly source: string;
  readonly sourceLang?: string;
  readonly translation: string | null;
  readonly gap: boolean;
}

export interface FloatingSnapshot {
  readonly state: SessionState;
  readonly theme: Theme;
  readonly language: Language;
  readonly lines: readonly FloatingLine[];
  readonly live: { readonly text: string; readonly translation: string };
  readonly target: string;
  readonly stage: { readonly title: string; readonly body: string } | null;
  readonly pinned: boolean;
  readonly stageOn: boolean;
}

export const FLOATING_LINE_COUNT = 4;

export const INITIAL_SNAPSHOT: FloatingSnapshot = {
  state: 'idle',
  theme: 'graphite-dark',
  language: 'zh-CN',
  lines: [],
  live: { text: '', translation: '' },
  target: 'zh',
  stage: null,
  pinned: true,
  stageOn: false,
};

const STATES: readonly SessionState[] = ['idle', 'connecting', 'live', 'paused', 'reconnecting', 'error'];
type Fields = Record<string, unknown>;
const isObject = (value: unknown): value is Fields => typeof value === 'object' && value !== null;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function readLine(value: unknown): FloatingLine | null {
  if (!isObject(value) || typeof value['id'] !== 'string') return null;
  const sourceLang = value['sourceLang'];
  return {
    id: value['id'],
    source: text(value['source']),
    ...(typeof sourceLang === 'string' ? { sourceLang } : {}),
    translation: typeof value['translation'] === 'string' ? value['translation'] : null,
    gap: value['gap'] === true,
  };
}

function readStage(value: unknown): FloatingSnapshot['stage'] {
  return isObject(value) ? { title: text(value['title']), body: text(value['body']) } : null;
}

/** The published state as the captions window shows it; missing or odd fields take the initial values. */
export function readSnapshot(value: unknown): FloatingSnapshot {
  if (!isObject(value)) return INITIAL_SNAPSHOT;
  const live = isObject(value['live']) ? value['live'] : {};
  const lines = Array.isArray(value['lines']) ? value['lines'].map(readLine).filter((line) => line !== null) : [];
  return {
    state: STATES.find((state) => state === value['state']) ?? INITIAL_SNAPSHOT.state,
    theme: THEMES.find((theme) => theme === value['theme']) ?? INITIAL_SNAPSHOT.theme,
    language: isLanguage(value['language']) ? value['language'] : INITIAL_SNAPSHOT.language,
    lines: lines.slice(-FLOATING_LINE_COUNT),
    live: { text: text(live['text']), translation: text(live['translation']) },
    target: text(value['target']) || INITIAL_SNAPSHOT.target,
    stage: readStage(value['stage']),
    pinned: typeof value['pinned'] === 'boolean' ? value['pinned'] : INITIAL_SNAPSHOT.pinned,
    stageOn: value['stageOn'] === true,
  };
}
