import { describe, expect, it, vi } from 'vitest';
import { handleNavigationKey, handleNavigationMouse, isTypingTarget, isUndoKey, type KeyLike } from './input';

const element = (tagName: string, extra: Record<string, unknown> = {}) => ({ tagName, closest: () => null, ...extra });

function key(overrides: Partial<KeyLike>): KeyLike & { preventDefault: ReturnType<typeof vi.fn<() => void>> } {
  return {
    key: 'x',
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    metaKey: false,
    target: element('BODY'),
    ...overrides,
    preventDefault: vi.fn<() => void>(),
  };
}

describe('typing targets', () => {
  it.each([
    [element('INPUT'), true],
    [element('input'), true],
    [element('TEXTAREA'), true],
    [element('SELECT'), true],
    [element('DIV', { isContentEditable: true }), true],
    [element('SPAN', { closest: (selector: string) => (selector === '[data-text-editor]' ? {} : null) }), true],
    [element('BUTTON'), false],
    [element('DIV', { isContentEditable: false }), false],
    [null, false],
    ['INPUT', false],
  ])('%j: %s', (target, expected) => {
    expect(isTypingTarget(target)).toBe(expected);
  });
});

describe('history keys and mouse buttons', () => {
  it.each([
    [{ altKey: true, key: 'ArrowLeft' }, 'back'],
    [{ altKey: true, key: 'ArrowRight' }, 'forward'],
    [{ altKey: true, key: 'ArrowUp' }, null],
    [{ key: 'ArrowLeft' }, null],
    [{ altKey: true, ctrlKey: true, key: 'ArrowLeft' }, null],
    [{ altKey: true, shiftKey: true, key: 'ArrowLeft' }, null],
    [{ altKey: true, key: 'ArrowLeft', target: element('INPUT') }, null],
    [{ altKey: true, key: 'ArrowRight', target: element('P', { isContentEditable: true }) }, null],
  ] as const)('%j -> %s', (overrides, expected) => {
    const moves = { back: vi.fn(), forward: vi.fn() };
    const event = key(overrides);
    expect(handleNavigationKey(event, moves)).toBe(expected !== null);
    expect(moves.back).toHaveBeenCalledTimes(expected === 'back' ? 1 : 0);
    expect(moves.forward).toHaveBeenCalledTimes(expected === 'forward' ? 1 : 0);
    expect(event.preventDefault).toHaveBeenCalledTimes(expected === null ? 0 : 1);
  });

  it.each([
    [3, 'down', null, true],
    [3, 'up', 'back', true],
    [4, 'up', 'forward', true],
    [0, 'up', null, false],
    [1, 'up', null, false],
    [2, 'down', null, false],
  ] as const)('button %i on %s -> %s', (button, phase, expected, suppressed) => {
    const moves = { back: vi.fn(), forward: vi.fn() };
    const event = { button, preventDefault: vi.fn() };
    handleNavigationMouse(event, phase, moves);
    expect(moves.back).toHaveBeenCalledTimes(expected === 'back' ? 1 : 0);
    expect(moves.forward).toHaveBeenCalledTimes(expected === 'forward' ? 1 : 0);
    expect(event.preventDefault).toHaveBeenCalledTimes(suppressed ? 1 : 0);
  });
});

describe('undo key', () => {
  it.each([
    [{ ctrlKey: true, key: 'z' }, true],
    [{ ctrlKey: true, key: 'Z' }, true],
    [{ ctrlKey: true, key: 'я', code: 'KeyZ' }, true],
    [{ ctrlKey: true, shiftKey: true, key: 'Z' }, false],
    [{ ctrlKey: true, altKey: true, key: 'z' }, false],
    [{ key: 'z' }, false],
    [{ ctrlKey: true, key: 'y' }, false],
    [{ ctrlKey: true, key: 'z', target: element('TEXTAREA') }, false],
  ])('%j -> %s', (overrides, expected) => {
    expect(isUndoKey(key(overrides))).toBe(expected);
  });
});
