// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { SessionState } from '../../state/stores/session';
import { setLanguage, type Language } from '../../state/texts';
import { ControlPill } from './ControlPill';
import { sentence, testLiveDeps } from './testing/liveDeps';

afterEach(() => {
  cleanup();
  setLanguage('zh-CN');
});

function renderPill(state: SessionState, language: Language = 'en-US') {
  setLanguage(language);
  const live = testLiveDeps();
  live.deps.session.setState({ state });
  render(<ControlPill reducedMotion />, { wrapper: live.wrap });
  return live;
}

const names = (): string[] => screen.getAllByRole('button').map((button) => button.getAttribute('aria-label') ?? button.textContent ?? '');

describe('control pill', () => {
  it.each<[SessionState, Language, string[]]>([
    ['idle', 'en-US', ['Start', 'Audio source']],
    ['error', 'en-US', ['Start', 'Audio source']],
    ['live', 'en-US', ['Stop', 'Mark', 'Pause', 'New recording', 'Audio source']],
    ['reconnecting', 'en-US', ['Stop', 'Mark', 'Pause', 'New recording', 'Audio source']],
    ['paused', 'en-US', ['Stop', 'Mark', 'Resume', 'New recording', 'Audio source']],
    ['idle', 'zh-CN', ['开始录制', '音频来源']],
    ['live', 'zh-CN', ['停止录制', '标记', '暂停', '新录音', '音频来源']],
  ])('while %s in %s offers %j', (state, language, expected) => {
    renderPill(state, language);
    expect(names()).toEqual(expected);
  });

  it('offers to continue or start anew when the page shows a lecture', () => {
    const { deps, calls } = renderPill('idle');
    act(() => deps.captions.getState().commit(sentence('a')));
    expect(screen.getByRole('button', { name: 'Continue this recording' })).toBeDefined();
    fireEvent.click(screen.getByRole('button', { name: 'New recording' }));
    expect(calls).toEqual(['new-recording']);
  });

  it('disables the mark button while connecting', () => {
    renderPill('connecting');
    expect(screen.getByRole('button', { name: 'Mark' }).hasAttribute('disabled')).toBe(true);
  });

  it.each<[SessionState, string, string]>([
    ['live', 'Stop', 'stop'],
    ['live', 'Pause', 'pause'],
    ['paused', 'Resume', 'resume'],
  ])('while %s "%s" asks the controller to %s', (state, name, call) => {
    const { calls } = renderPill(state);
    fireEvent.click(screen.getByRole('button', { name }));
    expect(calls).toEqual([call]);
  });

  it('opens the settings when a start finds no key', async () => {
    const live = renderPill('idle');
    live.deps.actions!.startEntry = () => Promise.resolve('missing-key');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Start' }));
      await Promise.resolve();
    });
    expect(live.calls).toEqual(['missing-key']);
  });

  it('lists sources and the devices of the current source, and switches to the one chosen', async () => {
    const { calls } = renderPill('live');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Audio source' }));
      await Promise.resolve();
    });
    const items = screen.getAllByRole('menuitemradio');
    expect(items.map((item) => [item.textContent, item.getAttribute('aria-checked')])).toEqual([
      ['Microphone', 'true'],
      ['System audio', 'false'],
      ['System default', 'true'],
      ['USB microphone', 'false'],
      ['Firefox', 'false'],
    ]);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'USB microphone' }));
    fireEvent.click(screen.getByRole('button', { name: 'Audio source' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('menuitemradio', { name: 'System audio' }));
      await Promise.resolve();
    });
    expect(calls).toEqual(['switch mic usb', 'switch system null']);
  });

  describe('programs', () => {
    const openMenu = async () => {
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Audio source' }));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
    };
    const checked = () => screen.getAllByRole('menuitemradio').filter((item) => item.getAttribute('aria-checked') === 'true').map((item) => item.textContent);

    it('lists the programs playing now under their heading and captures the one chosen', async () => {
      const { calls, deps } = renderPill('live');
      await openMenu();
      const group = screen.getByRole('group', { name: 'Programs' });
      expect(group.querySelectorAll('[role=menuitemradio]')).toHaveLength(1);
      fireEvent.click(screen.getByRole('menuitemradio', { name: 'Firefox' }));
      expect(calls).toEqual(['switch mic null program 4242']);

      act(() => deps.actions?.state.setState({ program: { pid: 4242, name: 'Firefox' } }));
      await openMenu();
      expect(checked()).toEqual(['Firefox']);
    });

    it('says so when no program plays, in either language', async () => {
      const live = renderPill('idle', 'zh-CN');
      live.deps.audio.listPrograms = () => Promise.resolve([]);
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: '音频来源' }));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      expect(screen.getByRole('group', { name: '程序' }).textContent).toContain('没有程序在播放声音');
      expect(screen.getByRole('menuitem', { name: '没有程序在播放声音' }).getAttribute('aria-disabled')).toBe('true');
    });
  });
});
