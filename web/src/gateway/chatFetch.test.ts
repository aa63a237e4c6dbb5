import { describe, expect, it, vi } from 'vitest';
import { ACCOUNTS, INSTALL_ID, TOKEN, useFakeGateway } from './testing/harness';
import { officialFor } from './testing/officialSetup';

const gateway = useFakeGateway({ accounts: ACCOUNTS, chatText: 'Der Kern sichert die Register.' });

const chatInit = (signal?: AbortSignal): RequestInit => ({
  method: 'POST',
  headers: { Authorization: `Bearer ${TOKEN}`, 'Content-Type': 'application/json', Accept: 'text/event-stream' },
  body: JSON.stringify({ model: 'vorn-fast', messages: [{ role: 'user', content: 'The kernel saves the registers.' }], stream: true }),
  ...(signal === undefined ? {} : { signal }),
});

const chatUrl = () => `${gateway().origin}/llm/v1/chat/completions`;

describe('chat requests to the gateway in service mode', () => {
  it('carry the install id, the version and a new request id, and stream through untouched', async () => {
    const setup = officialFor(gateway());
    const response = await setup.official.chatFetch(chatUrl(), chatInit());
    const text = await response.text();
    expect(text).toContain('Der Kern');
    expect(text.trimEnd().endsWith('data: [DONE]')).toBe(true);
    const [request] = gateway().requestsOf('chat');
    expect(request?.headers).toMatchObject({ 'x-vorn-install': INSTALL_ID, 'x-vorn-version': '0.9.3', authorization: `Bearer ${TOKEN}` });
    expect(request?.headers['x-vorn-request']).toMatch(/^6b1f3c2e-/);
    expect(setup.official.store.getState()).toMatchObject({ reach: 'ok', lastError: null });
  });

  it('give a listing (GET) no request id', async () => {
    const setup = officialFor(gateway());
    const response = await setup.official.chatFetch(`${gateway().origin}/llm/v1/models`, {
      headers: { Authorization: `Bearer ${TOKEN}`, Accept: 'application/json' },
    });
    expect(response.status).toBe(200);
    expect(gateway().requestsOf('models')[0]?.headers['x-vorn-request']).toBeUndefined();
  });

  it.each<[string, object, string, string]>([
    ['a service code', { status: 429, body: { error: { code: 'rate.limited' } }, headers: { 'Retry-After': '3' } }, 'rate.limited', 'ok'],
    ['a proxy failure', { status: 502, text: 'Bad Gateway' }, 'network', 'unreachable'],
    ['a model the service refuses', { status: 400, body: { error: { code: 'model.not_allowed' } } }, 'model.not_allowed', 'ok'],
  ])('report %s to the store and the log, and hand the answer on intact', async (_name, answer, code, reach) => {
    gateway().script('chat', answer);
    const setup = officialFor(gateway());
    const response = await setup.official.chatFetch(chatUrl(), chatInit());
    expect(response.status).toBe((answer as { status: number }).status);
    // The chat client still reads the whole body itself.
    await response.text();
    await expect.poll(() => setup.official.store.getState().lastError).toBe(code);
    expect(setup.official.store.getState().reach).toBe(reach);
    expect(setup.logs).toEqual([{ level: 'warn', message: `official.llm_failed code=${code}` }]);
    expect(setup.counted).toEqual([`gw:${code}`]);
  });

  it('report a request that got no answer as network, and one the caller aborted not at all', async () => {
    gateway().script('chat', { hang: true }, { hang: true });
    const setup = officialFor(gateway());
    const controller = new AbortController();
    const aborted = setup.official.chatFetch(chatUrl(), chatInit(controller.signal));
    await expect.poll(() => gateway().requestsOf('chat').length).toBe(1);
    controller.abort();
    await expect(aborted).rejects.toThrow();
    expect(setup.official.store.getState().lastError).toBeNull();

    const lost = setup.official.chatFetch(chatUrl(), chatInit());
    await expect.poll(() => gateway().requestsOf('chat').length).toBe(2);
    await gateway().close();
    await expect(lost).rejects.toThrow();
    expect(setup.official.store.getState()).toMatchObject({ lastError: 'network', reach: 'unreachable' });
  });

  it('apply no outcome once the account changed', async () => {
    gateway().script('chat', { status: 401, body: { error: { code: 'auth.invalid' } } });
    const setup = officialFor(gateway());
    const response = await setup.official.chatFetch(chatUrl(), chatInit());
    setup.official.generations.advance();
    await response.text();
    await expect.poll(() => setup.logs.length).toBe(1);
    expect(setup.official.store.getState()).toMatchObject({ blocked: null, lastError: null });
  });
});

describe('requests the wrapper leaves alone', () => {
  it.each([
    ['own-key mode', (s: ReturnType<typeof officialFor>) => (s.settings.official.mode = 'byok'), () => chatUrl()],
    ['no signed-in user', (s: ReturnType<typeof officialFor>) => (s.settings.official.username = null), () => chatUrl()],
    ['another origin', () => undefined, () => 'https://api.deepseek.com/chat/completions'],
    ['a relative address', () => undefined, () => '/chat/completions'],
  ])('%s', async (_name, change, url) => {
    const fetch = vi.fn((_input: string | URL | Request, _init?: RequestInit) => Promise.resolve(new Response('{}')));
    const setup = officialFor(gateway(), { fetch });
    change(setup);
    setup.official.store.setState({ blocked: 'user.disabled' });
    const init = chatInit();
    await setup.official.chatFetch(url(), init);
    expect(fetch).toHaveBeenCalledWith(url(), init);
    expect(fetch.mock.calls[0]?.[1]).toBe(init);
    expect(setup.official.store.getState()).toMatchObject({ reach: 'unknown', lastError: null });
  });
});
