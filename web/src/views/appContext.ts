import { createContext, useContext } from 'react';
import type { MainStores } from '../app/startMain';

export type { MainStores };

export const MainStoresContext = createContext<MainStores | null>(null);

export function useMainStores(): MainStores {
  const stores = useContext(MainStoresContext);
  if (stores === null) throw new Error('useMainStores outside the main window');
  return stores;
}
