import { describe, expect, it } from 'vitest';
import { parseStoredJson } from './storedJson';

const lists = (depth: number) => `${'['.repeat(depth)}${']'.repeat(depth)}`;

describe('parseStoredJson', () => {
  it.each([
    { name: 'a record', text: '{"a":[1,{"b":"c"}]}', max: 3, result: { ok: true, value: { a: [1, { b: 'c' }] } } },
    { name: 'a bare value', text: '42', max: 0, result: { ok: true, value: 42 } },
    { name: 'nesting exactly at the limit', text: lists(3), max: 3, result: { ok: true, value: [[[]]] } },
    { name: 'one level past the limit', text: lists(4), max: 3, result: { ok: false, reason: 'too_deep' } },
    { name: 'thousands of levels', text: lists(100_000), max: 256, result: { ok: false, reason: 'too_deep' } },
    { name: 'brackets inside strings', text: `{"a":"${'['.repeat(10)}"}`, max: 1, result: { ok: true, value: { a: '[[[[[[[[[[' } } },
    { name: 'an escaped quote inside a string', text: String.raw`["\"[[[[", 1]`, max: 1, result: { ok: true, value: ['"[[[[', 1] } },
    { name: 'an escaped backslash before the closing quote', text: String.raw`["\\", [1]]`, max: 2, result: { ok: true, value: ['\\', [1]] } },
    { name: 'broken JSON', text: '{"a": ', max: 256, result: { ok: false, reason: 'syntax' } },
    { name: 'an unclosed string full of brackets', text: `"${'['.repeat(1000)}`, max: 2, result: { ok: false, reason: 'syntax' } },
  ])('$name', ({ text, max, result }) => {
    expect(parseStoredJson(text, max)).toEqual(result);
  });
});
