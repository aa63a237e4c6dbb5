import { useMainStores } from '../appContext';
import { LiveDepsContext } from './liveDeps';
import { liveDepsFor } from './liveWiring';
import { LiveView } from './LiveView';
import { exposeTestHooks } from './testHooks';

/** The live route: the live view over the main window's stores. */
export function LiveRoute() {
  const deps = liveDepsFor(useMainStores());
  exposeTestHooks(deps);
  return (
    <LiveDepsContext.Provider value={deps}>
      <LiveView />
    </LiveDepsContext.Provider>
  );
}
