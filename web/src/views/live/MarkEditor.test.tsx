// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../state/texts';
import { EDITOR_IDLE_MS, MarkEditor } from './MarkEditor';
import { sentence, testLiveDeps } from './testing/liveDeps';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setLanguage('zh-CN');
});

function openEditor() {
  vi.useFakeTimers();
  setLanguage('en-US');
  const { deps, advance } = testLiveDeps();
  const { captions, markEditor, now } = deps;
  captions.getState().commit(sentence('m', { bookmarked: true }));
  markEditor.getState().open('m', now());
  const line = () => captions.getState().lines[0]!;
  const Editor = () => <MarkEditor line={line()} captions={captions} editor={markEditor} now={now} />;
  const view = render(<Editor />);
  const rerender = () => view.rerender(<Editor />);
  const note = () => screen.getByRole('textbox', { name: 'Note' });
  const wait = (ms: number) =>
    act(() => {
      advance(ms);
      vi.advanceTimersByTime(ms);
    });
  return { line, rerender, note, wait, isOpen: () => markEditor.getState().lineId === 'm' };
}

describe('mark editor', () => {
  it('toggles the three tags on the line', () => {
    const { line, rerender } = openEditor();
    fireEvent.click(screen.getByRole('button', { name: 'Important' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mistranslated' }));
    rerender();
    expect(line().tags).toEqual(['mistranslated', 'key']);
    expect(screen.getByRole('button', { name: 'Important' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Important' }));
    expect(line().tags).toEqual(['mistranslated']);
  });

  it.each([
    ['Enter saves the trimmed note', '  check the slide  ', 'Enter', 'check the slide'],
    ['Enter with only spaces saves nothing', '   ', 'Enter', undefined],
    ['Escape saves nothing', 'draft', 'Escape', undefined],
  ])('%s and closes', (_, typed, key, saved) => {
    const { line, note, isOpen } = openEditor();
    fireEvent.change(note(), { target: { value: typed } });
    fireEvent.keyDown(note(), { key });
    expect(line().note).toBe(saved);
    expect(isOpen()).toBe(false);
  });

  it('limits the note to 200 characters', () => {
    const { note } = openEditor();
    expect(note().getAttribute('maxLength')).toBe('200');
  });

  it('closes by itself when left alone, and stays while text is typed', () => {
    const first = openEditor();
    first.wait(EDITOR_IDLE_MS - 1);
    expect(first.isOpen()).toBe(true);
    first.wait(1);
    expect(first.isOpen()).toBe(false);
    cleanup();

    const second = openEditor();
    fireEvent.change(second.note(), { target: { value: 'x' } });
    second.wait(EDITOR_IDLE_MS * 3);
    expect(second.isOpen()).toBe(true);
  });

  it('a tag click restarts the countdown', () => {
    const { wait, isOpen } = openEditor();
    wait(EDITOR_IDLE_MS - 500);
    fireEvent.click(screen.getByRole('button', { name: 'Confusing' }));
    fireEvent.blur(screen.getByRole('button', { name: 'Confusing' }));
    wait(EDITOR_IDLE_MS - 500);
    expect(isOpen()).toBe(true);
    wait(500);
    expect(isOpen()).toBe(false);
  });
});
