import { useStore } from 'zustand';
import { useMainStores } from '../appContext';
import { LiveDepsContext } from './liveDeps';
import { liveDepsOf } from './liveWiring';
import { LiveView } from './LiveView';
import { exposeTestHooks } from './testHooks';

/** The live route: the live view over the main window's stores. */
export function LiveRoute() {
  const deps = useStore(liveDepsOf(useMainStores()));
  exposeTestHooks(deps);
  return (
    <LiveDepsContext.Provider value={deps}>
      <LiveView />
    </LiveDepsContext.Provider>
  );
}
