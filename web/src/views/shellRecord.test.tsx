import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, describe, expect, it } from 'vitest';
import { createPlatform, type WindowKind } from '../bridge/platform';
import { fakeHost } from '../bridge/testing/fakeHost';
import { setLanguage } from '../state/texts';
import { UpdateGroup, WindowControls } from './shellRecord';

afterEach(() => setLanguage('zh-CN'));

describe('window controls', () => {
  it.each<[WindowKind, number]>([
    ['main', 0],
    ['floating', 1],
  ])('the %s window gets %i buttons of ours', (window, buttons) => {
    setLanguage('en-US');
    const platform = createPlatform(fakeHost(), { window });
    const html = renderToStaticMarkup(<WindowControls shell={{ platform }} />);
    expect(html.match(/<button/g) ?? []).toHaveLength(buttons);
    if (buttons > 0) expect(html).toContain('aria-label="Close floating window (keeps recording)"');
  });
});

describe('update group', () => {
  it.each([
    { version: '0.4.0', autoCheck: true, heading: 'Software update · v0.4.0', checked: true },
    { version: null, autoCheck: false, heading: 'Software update', checked: false },
  ])('shows version $version with automatic checks $autoCheck', ({ version, autoCheck, heading, checked }) => {
    setLanguage('en-US');
    const html = renderToStaticMarkup(<UpdateGroup version={version} autoCheck={autoCheck} setAutoCheck={() => undefined} />);
    expect(html).toMatch(new RegExp(`<h2[^>]*>${heading}</h2>`));
    expect(/<input[^>]*checked/.test(html)).toBe(checked);
    expect(html).toContain('Check automatically');
  });
});
