// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../state/texts';
import { CaptionColumn } from './CaptionColumn';
import { PLACEHOLDER_MS } from './TranslationArea';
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
});
