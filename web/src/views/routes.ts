import type { ComponentType } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import type { FloatingGroup } from '../bridge/desktop';
import type { Route } from '../state/stores/navigation';
import type { FloatingMirrorState } from '../app/floating';
import { FloatingCaptions } from './floating/FloatingCaptions';
import { LiveRoute } from './live/LiveRoute';

// Where each feature's view plugs into the frame. A route without a view shows an
// empty content area until its feature lands.

export const ROUTE_VIEWS: Partial<Record<Route, ComponentType>> = { live: LiveRoute };

/** The captions window's view, fed by what the main window publishes. */
export const FLOATING_VIEW: ComponentType<{ mirror: StoreApi<FloatingMirrorState>; floating: Pick<FloatingGroup, 'command' | 'startDrag'> }> | null =
  FloatingCaptions;
