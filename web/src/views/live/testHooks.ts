import type { LiveDeps } from './liveDeps';

// End-to-end tests feed the captions and the session state of a page opened with
// "?testHooks"; the product never reads these.

declare global {
  interface Window {
    vornLive?: Pick<LiveDeps, 'captions' | 'session' | 'markEditor'>;
  }
}

export function exposeTestHooks({ captions, session, markEditor }: LiveDeps): void {
  if (new URLSearchParams(window.location.search).has('testHooks')) window.vornLive = { captions, session, markEditor };
}
