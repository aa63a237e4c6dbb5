// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../state/texts';
import { CaptionColumn, IDLE_STEP_MS } from './CaptionColumn';
import { PLACEHOLDER_MS } from './TranslationArea';
import { HIGHLIGHT_MS } from './useLineJump';
import { sentence, testLiveDeps } from './testing/liveDeps';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setLanguage('zh-CN');
});

function renderColumn() {
  setLanguage('en-US');
  const live = testLiveDeps();
  const view = render(<CaptionColumn reducedMotion />, { wrapper: live.wrap });
  const rows = () => view.container.querySelectorAll('[data-line-id]');
  const row = (id: string) => view.container.querySelector<HTMLElement>(`[data-line-id="${id}"]`)!;
  return { ...live, view, rows, row, commit: (...lines: Parameters<typeof sentence>[]) => act(() => lines.forEach((args) => live.deps.captions.getState().commit(sentence(...args)))) };
}

describe('caption column', () => {
  it('is a live region named in the current language', () => {
    renderColumn();
    expect(screen.getByRole('log', { name: 'Live captions' })).toBeDefined();
  });

  it('renders only the tail of a long lecture while following', () => {
    const { commit, rows, row } = renderColumn();
    commit(...Array.from({ length: 500 }, (_, index): Parameters<typeof sentence> => [`l${index}`]));
    expect(rows().length).toBe(80);
    expect(row('l420')).not.toBeNull();
    expect(row('l419')).toBeNull();
  });

  it('tags speakers only where they change, not again across a gap', () => {
    const { commit, view } = renderColumn();
    commit(['a', { speaker: '1' }], ['b', { speaker: '1' }], ['g', { gap: { fromMs: 0, toMs: 1 }, source: 'Audio gap' }], ['c', { speaker: '1' }], ['d', { speaker: '2' }]);
    const tags = [...view.container.querySelectorAll('.speaker-tag')].map((tag) => tag.textContent);
    expect(tags).toEqual(['Speaker 1', 'Speaker 2']);
  });

  it('shows a line already in the target language once, in the translation style', () => {
    const { commit, row } = renderColumn();
    commit(['z', { source: '直接用中文讲', sourceLang: 'zh' }]);
    expect(row('z').querySelector('.caption-source')).toBeNull();
    expect(row('z').querySelector('.caption-translation')?.textContent).toBe('直接用中文讲');
  });

  it('keeps a placeholder for an expected translation for a while, then lets the row shrink', () => {
    vi.useFakeTimers();
    const { commit, row, advance, deps } = renderColumn();
    commit(['t', { expectTranslation: true }]);
    expect(row('t').querySelector('.is-placeholder')).not.toBeNull();
    act(() => {
      advance(PLACEHOLDER_MS);
      vi.advanceTimersByTime(PLACEHOLDER_MS);
    });
    expect(row('t').querySelector('.caption-translation')).toBeNull();
    act(() => deps.captions.getState().setTranslation('t', 'Übersetzung'));
    expect(row('t').querySelector('.caption-translation')?.textContent).toBe('Übersetzung');
  });

  it('marks a translation that replaces an earlier one as revised', () => {
    const { commit, row, deps } = renderColumn();
    commit(['r', { translation: 'first' }]);
    expect(row('r').textContent).not.toContain('Revised');
    act(() => deps.captions.getState().setTranslation('r', 'second'));
    expect(within(row('r')).getByText('Revised')).toBeDefined();
  });

  it('offers "Translate again" for a failed translation and waits for the answer', () => {
    const { commit, row, calls, deps } = renderColumn();
    commit(['f', { expectTranslation: true }]);
    act(() => deps.captions.getState().setTranslationFailed('f', true));
    fireEvent.click(within(row('f')).getByRole('button', { name: 'Translate again' }));
    expect(calls).toEqual(['retry f']);
    expect(within(row('f')).getByRole('status', { name: 'Translating' })).toBeDefined();
    act(() => deps.captions.getState().setTranslation('f', 'done'));
    expect(row('f').querySelector('.caption-translation')?.textContent).toBe('done');
  });

  it('shows the sentence being spoken with its live translation', () => {
    const { deps } = renderColumn();
    act(() => {
      deps.captions.getState().setLive('half a sentence', 5);
      deps.captions.getState().setLiveTranslation('half a sentence', 'ein halber Satz');
    });
    const liveRow = screen.getByTestId('live-row');
    expect(liveRow.textContent).toContain('half a sentence');
    expect(liveRow.textContent).toContain('ein halber Satz');
  });

  it('keeps the row being spoken in place between sentences while recording, and the fade of older rows with it', () => {
    const { commit, row, deps } = renderColumn();
    commit(['a'], ['b']);
    act(() => deps.session.setState({ state: 'live' }));
    const liveRow = () => screen.queryByTestId('live-row');
    const fadeOfA = () => row('a').style.opacity;
    expect(liveRow()?.querySelector('.caret')).not.toBeNull();
    const between = fadeOfA();
    act(() => {
      deps.captions.getState().setLive('next', 5);
      deps.captions.getState().setLiveTranslation('next', 'nächste');
    });
    expect(fadeOfA()).toBe(between);
    act(() => deps.session.setState({ state: 'paused' }));
    act(() => deps.captions.getState().setLive('', null));
    expect(liveRow()?.querySelector('.caret')).toBeNull();
    act(() => deps.session.setState({ state: 'idle' }));
    expect(liveRow()).toBeNull();
  });

  describe('jumping to a line', () => {
    const lecture = (count: number) => Array.from({ length: count }, (_, index): Parameters<typeof sentence> => [`l${index}`]);
    // The start steps back on idle timers, one render at a time.
    const idle = (steps: number) => {
      for (let step = 0; step < steps; step += 1) {
        act(() => {
          vi.advanceTimersByTime(IDLE_STEP_MS);
        });
      }
    };

    // Two thousand rendered rows take jsdom a while on a busy machine, hence the time limit.
    it('renders earlier lines until the target of a long lecture is there, then highlights it for a while', () => {
      vi.useFakeTimers();
      const { commit, row, deps } = renderColumn();
      commit(...lecture(2000));
      expect(row('l5')).toBeNull();
      act(() => deps.lineJump.getState().jumpToLine('l5'));
      idle(1);
      expect(row('l5')).toBeNull();
      idle(7);
      expect(row('l5').classList.contains('is-highlighted')).toBe(true);
      expect(screen.getByRole('button', { name: 'Back to live' })).toBeDefined();
      act(() => {
        vi.advanceTimersByTime(HIGHLIGHT_MS);
      });
      expect(row('l5').classList.contains('is-highlighted')).toBe(false);
    }, 60_000);

    it('highlights a line that is rendered already at once, and again on a second jump', () => {
      vi.useFakeTimers();
      const { commit, row, deps } = renderColumn();
      commit(...lecture(100));
      act(() => deps.lineJump.getState().jumpToLine('l90'));
      expect(row('l90').classList.contains('is-highlighted')).toBe(true);
      act(() => {
        vi.advanceTimersByTime(HIGHLIGHT_MS - 100);
      });
      act(() => deps.lineJump.getState().jumpToLine('l90'));
      act(() => {
        vi.advanceTimersByTime(HIGHLIGHT_MS - 100);
      });
      expect(row('l90').classList.contains('is-highlighted')).toBe(true);
    });

    it('ignores a line the captions do not hold and keeps following', () => {
      vi.useFakeTimers();
      const { commit, rows, deps } = renderColumn();
      commit(...lecture(500));
      act(() => deps.lineJump.getState().jumpToLine('elsewhere'));
      idle(3);
      expect(rows().length).toBe(80);
      expect(screen.queryByRole('button', { name: 'Back to live' })).toBeNull();
    });
  });
});
