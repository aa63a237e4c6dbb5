import type { AppStateGroup } from '../../../bridge/platform';

/** App-state blobs held in memory. */
export function memoryAppState(): Pick<AppStateGroup, 'load' | 'save'> & { readonly blobs: Map<string, string> } {
  const blobs = new Map<string, string>();
  return {
    blobs,
    load: (name) => Promise.resolve(blobs.get(name) ?? null),
    save: (name, json) => {
      if (json === null) blobs.delete(name);
      else blobs.set(name, json);
      return Promise.resolve();
    },
  };
}

/** Request and session ids the fake gateway accepts, numbered in order. */
export function numberedIds(): () => string {
  let next = 0;
  return () => {
    next += 1;
    return `7c9e6679-7425-40de-944b-${String(next).padStart(12, '0')}`;
  };
}
