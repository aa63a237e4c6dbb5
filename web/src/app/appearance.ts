import type { ReduceMotion } from '../state/settings';

/** Whether motion is reduced, given the setting and the system's preference. */
export function reducesMotion(setting: ReduceMotion, systemPrefersReduced: boolean): boolean {
  return setting === 'on' || (setting === 'system' && systemPrefersReduced);
}
