import { describe, expect, it } from 'vitest';
import { createChain } from './chain';
import { deferred, settle } from './testing/fakeHost';

describe('createChain', () => {
  it('runs tasks one after another in call order, whatever the previous outcome', async () => {
    const order: string[] = [];
    const first = deferred();
    const chain = createChain();
    const a = chain(async () => {
      order.push('a start');
      await first.promise;
      order.push('a end');
    });
    const b = chain(() => {
      order.push('b');
      return Promise.reject(new Error('b failed'));
    });
    const c = chain(() => {
      order.push('c');
      return Promise.resolve('c done');
    });
    await settle();
    expect(order).toEqual(['a start']);
    first.reject(new Error('a failed'));
    await expect(a).rejects.toThrow('a failed');
    await expect(b).rejects.toThrow('b failed');
    await expect(c).resolves.toBe('c done');
    expect(order).toEqual(['a start', 'b', 'c']);
  });

  it('waits for what it was started after, even when that fails', async () => {
    const before = deferred();
    const chain = createChain(before.promise);
    let ran = false;
    const task = chain(() => {
      ran = true;
      return Promise.resolve();
    });
    await settle();
    expect(ran).toBe(false);
    before.reject(new Error('nope'));
    await task;
    expect(ran).toBe(true);
  });
});
