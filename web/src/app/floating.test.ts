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
