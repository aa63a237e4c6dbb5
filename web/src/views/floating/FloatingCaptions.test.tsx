// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { FloatingMirrorState } from '../../app/floating';
import { setLanguage } from '../../state/texts';
import { FloatingCaptions } from './FloatingCaptions';
import { INITIAL_SNAPSHOT, type FloatingSnapshot } from './snapshot';

afterEach(() => {
  cleanup();
  setLanguage('zh-CN');
});

function show(snapshot: Partial<FloatingSnapshot>) {
  const sent: unknown[] = [];
  const mirror = createStore<FloatingMirrorState>(() => ({ state: { ...INITIAL_SNAPSHOT, language: 'en-US', ...snapshot }, received: true }));
  const floating = {
    command: (command: unknown) => Promise.resolve(void sent.push(command)),
    startDrag: () => Promise.resolve(void sent.push('drag')),
  };
  const view = render(<FloatingCaptions mirror={mirror} floating={floating} />);
  return { sent, view };
}

describe('captions window', () => {
  it('applies the published theme and language', () => {
    show({ theme: 'graphite-light' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('graphite-light');
    expect(screen.getByRole('log', { name: 'Captions' })).toBeDefined();
  });

  it('shows gap text, a target-language line once, and source with translation', () => {
    const { view } = show({
      lines: [
        { id: 'g', source: 'Audio gap · 5 sec', translation: null, gap: true },
        { id: 'z', source: '中文', sourceLang: 'zh', translation: null, gap: false },
        { id: 'a', source: 'Hello', translation: '你好', gap: false },
      ],
      live: { text: 'and now', translation: '' },
    });
    expect(screen.getAllByText('中文')).toHaveLength(1);
    expect(view.container.querySelectorAll('.floating-translation')).toHaveLength(2);
    expect(screen.getByText('Audio gap · 5 sec')).toBeDefined();
    expect(screen.getByText('and now')).toBeDefined();
  });

  it.each<[FloatingSnapshot['state'], string | null]>([
    ['live', 'Pause recording'],
    ['paused', 'Resume recording'],
    ['reconnecting', 'Pause recording'],
    ['idle', null],
    ['connecting', null],
  ])('while %s offers pause or resume: %s', (state, label) => {
    const { sent } = show({ state });
    const button = screen.queryByRole('button', { name: /recording$/ });
    expect(button?.getAttribute('aria-label') ?? null).toBe(label);
    if (button !== null) fireEvent.click(button);
    expect(sent).toEqual(label === null ? [] : ['toggle-pause']);
  });

  it.each([
    ['Stop keeping on top', 'toggle-pin'],
    ['Show key points', 'toggle-stage'],
    ['Back to main window', 'show-main'],
  ])('"%s" sends %s', (name, command) => {
    const { sent } = show({ pinned: true });
    fireEvent.click(screen.getByRole('button', { name }));
    expect(sent).toEqual([command]);
  });

  it('shows the latest key point only when key points are on', () => {
    const stage = { title: 'Action potential', body: 'All or nothing' };
    show({ stage, stageOn: false });
    expect(screen.queryByText('Action potential')).toBeNull();
    cleanup();
    show({ stage, stageOn: true });
    expect(screen.getByText('Action potential')).toBeDefined();
  });

  it('moves the window from a press on the captions, never from a control', () => {
    const { sent } = show({ state: 'live', lines: [{ id: 'a', source: 'Hello', translation: null, gap: false }] });
    fireEvent.pointerDown(screen.getByText('Hello'), { button: 0 });
    fireEvent.pointerDown(screen.getByText('Hello'), { button: 2 });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Pause recording' }), { button: 0 });
    expect(sent).toEqual(['drag']);
  });
});
