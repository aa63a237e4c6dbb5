import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSessionLink, type SessionLinkState } from '../state/stores/session';
import { HIDE_LIMIT_MS, startExitCoordinator, WRAP_UP_LIMIT_MS, type ExitChoice } from './exitCoordinator';

type Behaviour = 'exit' | 'tray';

interface WorldOptions {
  readonly behaviour?: Behaviour;
  readonly link?: Partial<SessionLinkState>;
  /** What main_hide answers, call by call (the last one repeats). */
  readonly hidden?: readonly boolean[];
  readonly answers?: ReadonlyArray<ExitChoice | null>;
  readonly wrapUp?: () => Promise<void>;
  readonly quit?: () => Promise<void>;
  readonly hideMain?: () => Promise<boolean>;
}

function world(options: WorldOptions = {}) {
  const steps: string[] = [];
  const session = createSessionLink();
  session.setState(options.link ?? {});
  const hidden = [...(options.hidden ?? [true])];
  const answers = [...(options.answers ?? [])];
  let close: (() => void) | null = null;
  let quitRequest: ((payload: unknown) => void) | null = null;
  const stop = startExitCoordinator({
    lifecycle: {
      onCloseRequest: (callback) => {
        close = callback;
        return () => (close = null);
      },
      onQuitRequest: (callback) => {
        quitRequest = callback;
        return () => (quitRequest = null);
      },
      ackQuit: () => {
        steps.push('ack');
        return Promise.resolve();
      },
      hideMain:
        options.hideMain ??
        (() => {
          const answer = hidden.length > 1 ? hidden.shift()! : hidden[0]!;
          steps.push(`hide-main ${answer}`);
          return Promise.resolve(answer);
        }),
      quit:
        options.quit ??
        (() => {
          steps.push('quit');
          return Promise.resolve();
        }),
    },
    floating: {
      setVisible: (visible) => {
        steps.push(`floating ${visible}`);
        return Promise.resolve();
      },
      showMain: () => {
        steps.push('show-main');
        return Promise.resolve();
      },
    },
    session,
    closeBehavior: () => options.behaviour ?? 'exit',
    wrapUp: () => {
      steps.push(`wrap-up exiting=${session.getState().exiting}`);
      return options.wrapUp?.() ?? Promise.resolve();
    },
    ask: (offerBackground) => {
      steps.push(offerBackground ? 'ask with background' : 'ask');
      return Promise.resolve(answers.shift() ?? null);
    },
    closeWindow: () => steps.push('close-window'),
    log: (level, line) => steps.push(`${level} ${line}`),
  });
  return { steps, session, stop, close: () => close?.(), quitRequest: () => quitRequest?.('tray') };
}

const QUITS = ['floating false', 'wrap-up exiting=true', 'quit'];

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('closing the main window', () => {
  const live = { state: 'live' } as const;
  it.each<[string, WorldOptions, string[]]>([
    ['exit, nothing recording: quits at once', {}, ['ack', 'hide-main true', ...QUITS]],
    ['exit, recording, cancelled', { link: live }, ['ack', 'ask with background']],
    ['exit, recording, stop', { link: live, answers: ['stop'] }, ['ack', 'ask with background', 'hide-main true', ...QUITS]],
    ['exit, recording, background', { link: live, answers: ['background'] }, ['ack', 'ask with background', 'hide-main true']],
    [
      'exit, recording, background without a tray: asked again without it',
      { link: live, answers: ['background', 'stop'], hidden: [false] },
      ['ack', 'ask with background', 'hide-main false', 'warn close.tray_unavailable', 'ask', 'hide-main false', ...QUITS],
    ],
    ['exit, paused', { link: { state: 'paused' } }, ['ack', 'ask with background']],
    ['exit, connecting', { link: { state: 'connecting' } }, ['ack', 'ask with background']],
    ['exit, reconnecting', { link: { state: 'reconnecting' } }, ['ack', 'ask with background']],
    ['exit, a stop under way', { link: { stopping: true } }, ['ack', 'ask with background']],
    ['exit, a start being prepared', { link: { preparingContinuation: true } }, ['ack', 'ask with background']],
    ['exit, after an error: nothing recording', { link: { state: 'error' } }, ['ack', 'hide-main true', ...QUITS]],
    ['tray, nothing recording: hidden', { behaviour: 'tray' }, ['ack', 'hide-main true']],
    ['tray, recording: hidden, still recording', { behaviour: 'tray', link: live }, ['ack', 'hide-main true']],
    [
      'tray, nothing recording, hiding fails: quits',
      { behaviour: 'tray', hidden: [false] },
      ['ack', 'hide-main false', 'warn close.tray_unavailable', 'hide-main false', ...QUITS],
    ],
    [
      'tray, recording, hiding fails: asked without the background choice',
      { behaviour: 'tray', link: live, hidden: [false] },
      ['ack', 'hide-main false', 'warn close.tray_unavailable', 'ask'],
    ],
  ])('%s', async (_name, options, expected) => {
    const { steps, close } = world(options);
    close();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(expected);
  });
});

describe("the host's quit request", () => {
  it.each<[string, WorldOptions, string[]]>([
    ['nothing recording: quits at once', {}, ['ack', 'hide-main true', ...QUITS]],
    ['recording, cancelled: the window is shown and stays', { link: { state: 'live' } }, ['ack', 'show-main', 'ask']],
    ['recording, stop', { link: { state: 'paused' }, answers: ['stop'] }, ['ack', 'show-main', 'ask', 'hide-main true', ...QUITS]],
  ])('%s', async (_name, options, expected) => {
    const { steps, quitRequest } = world(options);
    quitRequest();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(expected);
  });

  it('is only acknowledged while an earlier one is being carried out', async () => {
    let finish = () => undefined as void;
    const { steps, quitRequest, close } = world({ wrapUp: () => new Promise<void>((resolve) => (finish = resolve)) });
    quitRequest();
    await vi.advanceTimersByTimeAsync(0);
    close();
    quitRequest();
    await vi.advanceTimersByTimeAsync(0);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(['ack', 'hide-main true', 'floating false', 'wrap-up exiting=true', 'ack', 'ack', 'quit']);
  });

  it('can be asked again once a question was cancelled', async () => {
    const { steps, quitRequest } = world({ link: { state: 'live' }, answers: [null, 'stop'] });
    quitRequest();
    await vi.advanceTimersByTimeAsync(0);
    quitRequest();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(['ack', 'show-main', 'ask', 'ack', 'show-main', 'ask', 'hide-main true', ...QUITS]);
  });
});

describe('quitting', () => {
  it.each([
    ['a wrap-up that hangs', () => new Promise<void>(() => undefined), WRAP_UP_LIMIT_MS, 'warn exit.wrap_up_failed timeout'],
    ['a failed wrap-up', () => Promise.reject(new Error('disk')), 0, 'warn exit.wrap_up_failed error'],
  ])('quits after %s, saying so', async (_name, wrapUp, wait, line) => {
    const { steps, close } = world({ wrapUp });
    close();
    await vi.advanceTimersByTimeAsync(wait);
    expect(steps.slice(-2)).toEqual([line, 'quit']);
  });

  it('does not wait more than a second for the windows to hide', async () => {
    const { steps, close } = world({ hideMain: () => new Promise<boolean>(() => undefined) });
    close();
    await vi.advanceTimersByTimeAsync(HIDE_LIMIT_MS - 1);
    expect(steps).toEqual(['ack', 'floating false']);
    await vi.advanceTimersByTimeAsync(1);
    expect(steps).toEqual(['ack', 'floating false', 'wrap-up exiting=true', 'quit']);
  });

  it('closes the window itself when the host cannot be asked to quit', async () => {
    const { steps, close } = world({ quit: () => Promise.reject(new Error('gone')) });
    close();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps.slice(-2)).toEqual(['error exit.quit_failed', 'close-window']);
  });

  it('stops listening when stopped', async () => {
    const { steps, close, stop } = world();
    stop();
    close();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual([]);
  });
});
