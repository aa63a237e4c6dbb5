import { describe, expect, it } from 'vitest';
import { serviceOrigin } from './endpoint';

describe('serviceOrigin', () => {
  it.each([
    [{}, 'https://api.deepgram.com', { http: 'https://api.deepgram.com', ws: 'wss://api.deepgram.com' }],
    [{ deepgram: 'https://api.eu.deepgram.com' }, 'https://api.deepgram.com', { http: 'https://api.eu.deepgram.com', ws: 'wss://api.eu.deepgram.com' }],
    [{ deepgram: 'ws://127.0.0.1:8123' }, 'https://api.deepgram.com', { http: 'http://127.0.0.1:8123', ws: 'ws://127.0.0.1:8123' }],
    [{ deepgram: 'wss://dg.example.org:8443' }, 'https://api.deepgram.com', { http: 'https://dg.example.org:8443', ws: 'wss://dg.example.org:8443' }],
    [{ soniox: 'http://localhost:9' }, 'https://api.deepgram.com', { http: 'https://api.deepgram.com', ws: 'wss://api.deepgram.com' }],
  ])('%j', (endpoints, documented, expected) => {
    expect(serviceOrigin(endpoints, 'deepgram', documented)).toEqual(expected);
  });
});
