import { ArrowLeft, ArrowRight, Bug, CircleUser, Headphones, LibraryBig, Radio, Settings, type LucideIcon } from 'lucide-react';
import type { ComponentType } from 'react';
import { useStore } from 'zustand';
import { ROUTES, type Navigation, type Route } from '../state/stores/navigation';
import { t } from '../state/texts';
import { RecordingStatus } from './live/RecordingStatus';
import { ROUTE_VIEWS } from './routes';
import { useLanguage } from './useLanguage';

const ROUTE_ICONS: Readonly<Record<Route, LucideIcon>> = {
  live: Radio,
  library: LibraryBig,
  settings: Settings,
  account: CircleUser,
  ear: Headphones,
  dev: Bug,
};

/** The main window once a vault is set: the route bar and the current route's view. */
export interface MainFrameProps {
  readonly navigation: Navigation;
  readonly dev: boolean;
  /** The window's own title-bar buttons, where it has no system frame. */
  readonly WindowControls: ComponentType;
}

export function MainFrame({ navigation, dev, WindowControls }: MainFrameProps) {
  useLanguage();
  const { route, history, index, go, back, forward } = useStore(navigation.store);
  const routes = ROUTES.filter((candidate) => candidate !== 'dev' || dev);
  const View = ROUTE_VIEWS[route];

  return (
    <div className="frame">
      <nav className="frame-nav" aria-label={t('nav.label')}>
        <div className="frame-history">
          <button type="button" className="icon-button" aria-label={t('nav.back')} disabled={index === 0} onClick={back}>
            <ArrowLeft aria-hidden size={18} />
          </button>
          <button
            type="button"
            className="icon-button"
            aria-label={t('nav.forward')}
            disabled={index >= history.length - 1}
            onClick={forward}
          >
            <ArrowRight aria-hidden size={18} />
          </button>
        </div>
        <ul className="frame-routes">
          {routes.map((candidate) => {
            const Icon = ROUTE_ICONS[candidate];
            return (
              <li key={candidate}>
                <button
                  type="button"
                  className="route-button"
                  aria-current={candidate === route ? 'page' : undefined}
                  onClick={() => go(candidate)}
                >
                  <Icon aria-hidden size={18} />
                  <span>{t(`nav.${candidate}`)}</span>
                </button>
              </li>
            );
          })}
        </ul>
        <RecordingStatus />
        <WindowControls />
      </nav>
      <main className="frame-content" aria-label={t(`nav.${route}`)} data-route={route}>
        {View !== undefined && <View />}
      </main>
    </div>
  );
}
