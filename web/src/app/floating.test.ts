import { describe, expect, it } from 'vitest';
import { createPlatform } from '../bridge/platform';
import { fakeHost, settle } from '../bridge/testing/fakeHost';
import { createFloatingMirror, startFloatingPublisher, windowKindFromQuery } from './floating';

describe('window kind', () => {
  it.each([
    ['?window=floating', 'floating'],
    ['?lang=en-US&window=floating', 'floating'],
    ['?window=main', 'main'],
    ['?window=Floating', 'main'],
    ['', 'main'],
  ])('%j -> %s', (search, kind) => {
    expect(windowKindFromQuery(search)).toBe(kind);
  });
});

describe('captions window mirror', () => {
  it('asks the main window for its state and keeps what it publishes', async () => {
    const host = fakeHost();
    const captions = createPlatform(host, { window: 'floating' });
    const main = createPlatform(host, { window: 'main' });
    const publisher = startFloatingPublisher(main.floating);
    let state = { lines: ['first'] };
    publisher.setSource(() => state);
    // The fake host relays emits between the two windows like the real one.
    host.answer('shell_emit', ({ event, payload }) => host.emit(event as string, payload));
    await settle();

    const mirror = createFloatingMirror(captions.floating);
    expect(mirror.store.getState()).toEqual({ state: null, received: false });
    await settle();
    expect(mirror.store.getState()).toEqual({ state: { lines: ['first'] }, received: true });

    state = { lines: ['second'] };
    publisher.publish();
    await settle();
    expect(mirror.store.getState().state).toEqual({ lines: ['second'] });

    mirror.stop();
    state = { lines: ['third'] };
    publisher.publish();
    await settle();
    expect(mirror.store.getState().state).toEqual({ lines: ['second'] });
  });

  it('publishes changes only while a captions window may listen, and at once when one is shown or says hello', async () => {
    const host = fakeHost({ floating_is_visible: () => Promise.reject(new Error('floating.create_failed')) });
    const publisher = startFloatingPublisher(createPlatform(host, { window: 'main' }).floating);
    let seq = 0;
    publisher.setSource(() => ({ seq: (seq += 1) }));
    const sent = () => host.calls.filter(({ command }) => command === 'shell_emit').map(({ args }) => (args['payload'] as { seq: number }).seq);
    await settle();

    const steps: Array<[string, () => unknown, number[]]> = [
      ['unknown at first: publishes', () => publisher.publish(), [1]],
      ['hidden: quiet', () => (host.emit('vorn:floating-visible', false), publisher.publish()), [1]],
      ['a malformed event changes nothing', () => (host.emit('vorn:floating-visible', 'yes'), publisher.publish()), [1]],
      ['shown: at once', () => host.emit('vorn:floating-visible', true), [1, 2]],
      ['and on changes', () => publisher.publish(), [1, 2, 3]],
      ['hidden again', () => (host.emit('vorn:floating-visible', false), publisher.publish()), [1, 2, 3]],
      ['hello: at once', () => host.emit('vorn:float:cmd', 'hello'), [1, 2, 3, 4]],
    ];
    for (const [what, act, expected] of steps) {
      act();
      await settle();
      expect(sent(), what).toEqual(expected);
    }
    publisher.stop();
    host.emit('vorn:floating-visible', true);
    await settle();
    expect(sent()).toEqual([1, 2, 3, 4]);
  });

  it.each([
    [false, 0],
    [true, 1],
  ])('publishes changes from the start only while the host says a captions window is shown (%s)', async (shown, publications) => {
    const host = fakeHost({ floating_is_visible: () => shown });
    const publisher = startFloatingPublisher(createPlatform(host, { window: 'main' }).floating);
    publisher.setSource(() => ({ seq: 1 }));
    await settle();
    publisher.publish();
    await settle();
    expect(host.calls.filter(({ command }) => command === 'shell_emit').length).toBe(publications);
  });

  it('publishes nothing without a source', async () => {
    const host = fakeHost();
    const publisher = startFloatingPublisher(createPlatform(host, { window: 'main' }).floating);
    await settle();
    host.emit('vorn:float:cmd', 'hello');
    publisher.publish();
    await settle();
    expect(host.commands()).not.toContain('shell_emit');
  });
});
