import { createContext, useContext } from 'react';
import type { MainStores } from '../app/startMain';
import type { ShellRecord } from './shellRecord';

/** The main window's shared stores, with the shell record the views render from. */
export type MainViewStores = MainStores<ShellRecord>;

export const MainStoresContext = createContext<MainViewStores | null>(null);

export function useMainStores(): MainViewStores {
  const stores = useContext(MainStoresContext);
  if (stores === null) throw new Error('useMainStores outside the main window');
  return stores;
}
