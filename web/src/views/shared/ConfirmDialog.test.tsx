// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { exitQuestion } from '../../app/exitQuestion';
import { askConfirm, createConfirmStore } from '../../state/stores/confirm';
import { setLanguage, type Language } from '../../state/texts';
import { ConfirmQuestionDialog } from './ConfirmDialog';

afterEach(() => {
  cleanup();
  setLanguage('zh-CN');
});

function openExitQuestion(language: Language, offerBackground = true) {
  setLanguage(language);
  const store = createConfirmStore();
  const outside = document.createElement('button');
  document.body.append(outside);
  outside.focus();
  render(<ConfirmQuestionDialog store={store} />);
  let answer: Promise<unknown> = Promise.resolve();
  act(() => {
    answer = askConfirm(store, exitQuestion(offerBackground));
  });
  return { store, answer, outside, dialog: () => screen.getByRole('alertdialog') };
}

describe('the confirmation dialog', () => {
  it.each([
    ['en-US', 'Recording in progress', ['Cancel', 'Keep recording in the background (click the tray icon to return)', 'Stop recording, save and quit']],
    ['zh-CN', '正在录音', ['取消', '在后台继续录音（点击托盘图标可返回）', '停止录音，保存并退出']],
  ] as const)('is a labelled modal question in %s, focused on cancel', (language, title, buttons) => {
    const { dialog } = openExitQuestion(language);
    expect(screen.getByRole('alertdialog', { name: title })).toBe(dialog());
    expect(dialog().getAttribute('aria-modal')).toBe('true');
    expect(screen.getAllByRole('button').filter((button) => dialog().contains(button)).map((button) => button.textContent)).toEqual(buttons);
    expect(document.activeElement?.textContent).toBe(buttons[0]);
  });

  it('leaves the background choice out when it is not offered', () => {
    openExitQuestion('en-US', false);
    expect(screen.queryByRole('button', { name: /background/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Stop recording, save and quit' })).toBeTruthy();
  });

  it('keeps Tab and Shift+Tab inside the dialog', () => {
    const { dialog } = openExitQuestion('en-US');
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const stop = screen.getByRole('button', { name: 'Stop recording, save and quit' });
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(stop);
    fireEvent.keyDown(stop, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    expect(dialog().contains(document.activeElement)).toBe(true);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' }), null],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })), null],
    ['the stop choice', () => fireEvent.click(screen.getByRole('button', { name: 'Stop recording, save and quit' })), 'stop'],
  ])('answers %s, closes and gives the focus back', async (_name, respond, expected) => {
    const { answer, outside } = openExitQuestion('en-US');
    respond();
    await expect(answer).resolves.toBe(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(outside);
  });

  it('follows a language switch while open', () => {
    openExitQuestion('en-US');
    act(() => setLanguage('zh-CN'));
    expect(screen.getByRole('alertdialog', { name: '正在录音' })).toBeTruthy();
  });
});

describe('asking', () => {
  it('cancels a question still open when a new one comes', async () => {
    const store = createConfirmStore();
    const first = askConfirm(store, exitQuestion(true));
    const second = askConfirm(store, exitQuestion(false));
    await expect(first).resolves.toBeNull();
    store.getState().open?.answer('stop');
    await expect(second).resolves.toBe('stop');
    expect(store.getState().open).toBeNull();
  });

  it('gives null for an id that is not one of the choices', async () => {
    const store = createConfirmStore();
    const asked = askConfirm(store, exitQuestion(false));
    store.getState().open?.answer('background');
    await expect(asked).resolves.toBeNull();
  });
});
