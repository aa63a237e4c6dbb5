import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSettingsStore } from '../state/settings';
import { createFirstStartHold, SETUP_FADE_MS } from './firstStartHold';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function settingsFrom(text: string | null) {
  return createSettingsStore({ settings: { load: () => Promise.resolve(text), save: () => Promise.resolve() } });
}

describe('first start hold', () => {
  it('holds the setup screen for a moment after a vault was chosen on it', async () => {
    const settings = settingsFrom(null);
    const hold = createFirstStartHold(settings.store);
    await settings.load();
    settings.update({ vaultPath: '/v' });
    expect(hold.store.getState().holding).toBe(true);
    vi.advanceTimersByTime(SETUP_FADE_MS - 1);
    expect(hold.store.getState().holding).toBe(true);
    vi.advanceTimersByTime(1);
    expect(hold.store.getState().holding).toBe(false);
  });

  type Settings = ReturnType<typeof settingsFrom>;
  it.each<{ name: string; act: (settings: Settings) => Promise<void> }>([
    { name: 'a load that brings a vault', act: (settings) => settings.load() },
    {
      name: 'a vault set before settings were loaded',
      act: (settings) => Promise.resolve(settings.update({ vaultPath: '/early' })),
    },
  ])('does not hold for $name', async ({ act }) => {
    const settings = settingsFrom('{"vaultPath":"/v"}');
    const hold = createFirstStartHold(settings.store);
    await act(settings);
    expect(hold.store.getState().holding).toBe(false);
  });

  it('lets go at once when stopped, leaving no timer behind', async () => {
    const settings = settingsFrom(null);
    const hold = createFirstStartHold(settings.store);
    await settings.load();
    settings.update({ vaultPath: '/v' });
    hold.stop();
    expect(hold.store.getState().holding).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    settings.update({ vaultPath: null });
    settings.update({ vaultPath: '/w' });
    expect(hold.store.getState().holding).toBe(false);
  });
});
