import { describe, expect, it } from 'vitest';
import { failureCode, failureHasCode, hasCode, matchCode, reduceCode } from './errors';

describe('hasCode', () => {
  it.each([
    ['lecture.busy', 'lecture.busy', true],
    ['lecture.busy: permission denied', 'lecture.busy', true],
    ['lecture.busy:', 'lecture.busy', true],
    ['lecture.busyness', 'lecture.busy', false],
    ['lecture.busy_x', 'lecture.busy', false],
    ['lecture.busy.more', 'lecture.busy', false],
    ['lecture.bus', 'lecture.busy', false],
    [' lecture.busy', 'lecture.busy', false],
    ['xlecture.busy', 'lecture.busy', false],
    ['', 'lecture.busy', false],
  ])('%j has %j: %s', (message, code, expected) => {
    expect(hasCode(message, code)).toBe(expected);
  });
});

describe('reduceCode', () => {
  it.each([
    ['lecture.busy: permission denied', 'lecture.busy'],
    ['vault.create_failed: entity not found', 'vault.create_failed'],
    ['knowledge.invalidName', 'knowledge.invalidName'],
    ['llm_models.http_404', 'llm_models.http_404'],
    ['a.b.c rest', 'a.b.c'],
    // A code has to start the message and begin with a lower-case letter.
    ['Lecture.busy', 'ipc.failed'],
    ['_x.y', 'ipc.failed'],
    ['1a.b', 'ipc.failed'],
    ['error: lecture.busy', 'ipc.failed'],
    ['lecture.', 'ipc.failed'],
    ['lecture', 'ipc.failed'],
    ['', 'ipc.failed'],
    ['invalid args `path` for command `vault_prepare`', 'ipc.failed'],
    ['Command vault_prepare not allowed by ACL', 'ipc.denied'],
    ['NOT ALLOWED', 'ipc.denied'],
    ['access Not\tAllowed here', 'ipc.denied'],
    ['cannot allowed', 'ipc.failed'],
    ['knot allowed', 'ipc.failed'],
    ['not allowedness', 'ipc.failed'],
    // A leading code wins over the wording of its detail.
    ['secrets.locked: not allowed', 'secrets.locked'],
  ])('%j -> %s', (message, expected) => {
    expect(reduceCode(message)).toBe(expected);
  });
});

describe('failures thrown by platform calls', () => {
  it.each([
    [new Error('lecture.busy: permission denied'), 'lecture.busy'],
    [new Error('Command x not allowed'), 'ipc.denied'],
    [new TypeError('Failed to fetch'), 'ipc.failed'],
    ['media.cancelled', 'media.cancelled'],
    [42, 'ipc.failed'],
    [null, 'ipc.failed'],
  ])('%s reduces to %s', (failure, code) => {
    expect(failureCode(failure)).toBe(code);
  });

  it.each([
    [new Error('lecture.busy: permission denied'), 'lecture.busy', true],
    [new Error('lecture.busy_x'), 'lecture.busy', false],
    ['lecture.busy', 'lecture.busy', true],
  ])('%s has %s: %s', (failure, code, expected) => {
    expect(failureHasCode(failure, code)).toBe(expected);
  });
});

describe('matchCode', () => {
  const CONDITIONS = ['not_absolute', 'is_root', 'create_failed'] as const;
  it.each([
    ['vault.is_root', 'is_root'],
    ['vault.create_failed: entity not found', 'create_failed'],
    ['vault.is_rooted', null],
    ['lecture.is_root', null],
    ['vault.unknown', null],
    ['', null],
  ])('%j -> %j', (message, expected) => {
    expect(matchCode(message, 'vault', CONDITIONS)).toBe(expected);
  });
});
