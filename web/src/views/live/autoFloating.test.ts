import { describe, expect, it } from 'vitest';
import { createSessionLink, type SessionState } from '../../state/stores/session';
import { startAutoFloating } from './autoFloating';

function setUp({ userOpened = false } = {}) {
  const calls: string[] = [];
  let visible = userOpened;
  let setAway: (away: boolean) => void = () => undefined;
  const session = createSessionLink();
  const logs: string[] = [];
  startAutoFloating({
    session,
    floating: {
      isVisible: () => Promise.resolve(visible),
      setVisible: (next) => {
        visible = next;
        calls.push(next ? 'show' : 'hide');
        return Promise.resolve();
      },
      prepare: () => Promise.resolve(void calls.push('prepare')),
      release: () => Promise.resolve(void calls.push('release')),
    },
    watchAway: (callback) => {
      setAway = callback;
      return () => undefined;
    },
    log: (level, message) => logs.push(`${level} ${message}`),
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    calls,
    logs,
    isVisible: () => visible,
    state: async (state: SessionState) => {
      session.setState({ state });
      await settle();
    },
    away: async (away: boolean) => {
      setAway(away);
      await settle();
    },
    exiting: () => session.setState({ exiting: true }),
  };
}

describe('the captions window while the main window is away', () => {
  it('shows when minimised during a recording and hides when the main window is back', async () => {
    const page = setUp();
    await page.state('connecting');
    await page.state('live');
    await page.away(true);
    expect(page.isVisible()).toBe(true);
    await page.away(false);
    expect(page.calls).toEqual(['prepare', 'show', 'hide']);
  });

  it('keeps a captions window the user had opened', async () => {
    const page = setUp({ userOpened: true });
    await page.state('live');
    await page.away(true);
    await page.away(false);
    expect(page.isVisible()).toBe(true);
    expect(page.calls).toEqual([]);
  });

  it('hides again when the recording ends, and releases the window', async () => {
    const page = setUp();
    await page.state('live');
    await page.away(true);
    await page.state('idle');
    expect(page.calls).toEqual(['show', 'release', 'hide']);
  });

  it.each<SessionState>(['idle', 'error', 'connecting'])('stays hidden while %s', async (state) => {
    const page = setUp();
    await page.state(state);
    await page.away(true);
    expect(page.isVisible()).toBe(false);
  });

  it('stays hidden while the application exits', async () => {
    const page = setUp();
    page.exiting();
    await page.state('live');
    await page.away(true);
    expect(page.isVisible()).toBe(false);
  });

  it('stays up through a reconnect that passes through connecting', async () => {
    const page = setUp();
    await page.state('live');
    await page.away(true);
    await page.state('connecting');
    await page.state('live');
    expect(page.calls).toEqual(['show', 'prepare']);
  });
});
