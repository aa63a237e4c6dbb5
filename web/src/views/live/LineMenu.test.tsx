// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CaptionLine } from '../../state/stores/captions';
import { setLanguage } from '../../state/texts';
import { CaptionColumn } from './CaptionColumn';
import { sentence, testLiveDeps } from './testing/liveDeps';

// jsdom has no clipboard; what the menu writes is recorded here.
const copied: string[] = [];

beforeEach(() => {
  copied.length = 0;
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: (text: string) => Promise.resolve(void copied.push(text)) },
  });
});

afterEach(() => {
  cleanup();
  setLanguage('zh-CN');
});

function renderWith(line: CaptionLine, language: 'en-US' | 'zh-CN' = 'en-US') {
  setLanguage(language);
  const live = testLiveDeps();
  const view = render(<CaptionColumn reducedMotion />, { wrapper: live.wrap });
  act(() => live.deps.captions.getState().commit(line));
  const row = view.container.querySelector<HTMLElement>(`[data-line-id="${line.id}"]`)!;
  const entries = () => screen.queryAllByRole('menuitem').map((item) => item.textContent);
  return { row, entries };
}

describe('line context menu', () => {
  it.each([
    {
      name: 'a translated line',
      line: sentence('a', { source: 'Entropy grows.', translation: '熵增加。' }),
      entries: ['Copy line', 'Copy original', 'Copy translation'],
      texts: ['Entropy grows.\n熵增加。', 'Entropy grows.', '熵增加。'],
    },
    { name: 'a line without translation', line: sentence('b', { source: 'Entropy grows.' }), entries: ['Copy'], texts: ['Entropy grows.'] },
    {
      name: 'a line already in the target language',
      line: sentence('c', { source: '熵增加。', sourceLang: 'zh', translation: null }),
      entries: ['Copy'],
      texts: ['熵增加。'],
    },
  ])('offers what $name can copy, and each entry copies its text', async ({ line, entries, texts }) => {
    for (const [index, text] of texts.entries()) {
      const { row, entries: shown } = renderWith(line);
      fireEvent.contextMenu(row, { clientX: 40, clientY: 50 });
      expect(shown()).toEqual(entries);
      await act(async () => {
        fireEvent.click(screen.getAllByRole('menuitem')[index]!);
        await Promise.resolve();
      });
      expect(copied.at(-1)).toBe(text);
      expect(screen.queryByRole('menu')).toBeNull();
      cleanup();
    }
  });

  it('opens from the keyboard on a focused line, moves with the arrows and gives focus back on Escape', () => {
    const { row } = renderWith(sentence('k', { translation: 'übersetzt' }));
    row.focus();
    fireEvent.keyDown(row, { key: 'F10', shiftKey: true });
    const menu = screen.getByRole('menu', { name: 'Line actions' });
    const items = screen.getAllByRole('menuitem');
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(items[2]);
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(row);

    fireEvent.keyDown(row, { key: 'ContextMenu' });
    expect(screen.getByRole('menu')).toBeDefined();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('is not offered on a gap line, and speaks Chinese in the Chinese interface', () => {
    const gap = renderWith(sentence('g', { gap: { fromMs: 0, toMs: 1 }, source: 'Audio gap' }));
    expect(fireEvent.contextMenu(gap.row)).toBe(true);
    expect(screen.queryByRole('menu')).toBeNull();
    cleanup();

    const { row, entries } = renderWith(sentence('z', { translation: '译文' }), 'zh-CN');
    fireEvent.contextMenu(row);
    expect(screen.getByRole('menu', { name: '字幕行操作' })).toBeDefined();
    expect(entries()).toEqual(['复制整行', '复制原文', '复制译文']);
  });
});
