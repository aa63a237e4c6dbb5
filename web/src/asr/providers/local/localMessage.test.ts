import { describe, expect, it } from 'vitest';
import { readLocalMessage } from './localMessage';

describe('local: reading the host recogniser', () => {
  it('reads each message', () => {
    expect(readLocalMessage({ type: 'ready', keyterms: { offered: 2, sent: 1, skipped: 1 } })).toEqual({ type: 'ready', keyterms: { offered: 2, sent: 1, skipped: 1 } });
    expect(readLocalMessage({ type: 'final', text: 'he was', startMs: 10, endMs: 90, words: [{ text: 'he', startMs: 10, endMs: 40, confidence: 0.5 }] })).toMatchObject({
      type: 'final',
      words: [{ text: 'he', startMs: 10, endMs: 40, confidence: 0.5 }],
    });
    expect(readLocalMessage({ type: 'error', code: 'made-up', retryable: true, message: 'x' })).toEqual({ type: 'error', code: 'unknown', retryable: true, message: 'x' });
  });

  it.each([
    ['an unknown type', { type: 'hello' }],
    ['a partial without text', { type: 'partial', startMs: 0, endMs: 1 }],
    ['an end before its start', { type: 'partial', text: 'a', startMs: 5, endMs: 1 }],
    ['a negative time', { type: 'endpoint', tMs: -1 }],
    ['a fractional time', { type: 'endpoint', tMs: 1.5 }],
    ['words that are not a list', { type: 'final', text: 'a', startMs: 0, endMs: 1, words: {} }],
    ['a confidence above one', { type: 'final', text: 'a', startMs: 0, endMs: 1, words: [{ text: 'a', startMs: 0, endMs: 1, confidence: 2 }] }],
    ['a ready without counts', { type: 'ready' }],
  ])('refuses %s as "protocol"', (_name, message) => {
    expect(() => readLocalMessage(message)).toThrow(expect.objectContaining({ code: 'protocol' }));
  });
});
