import type { ComponentType } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import type { Route } from '../state/stores/navigation';
import type { FloatingMirrorState } from '../app/floating';

// Where each feature's view plugs into the frame. A route without a view shows an
// empty content area until its feature lands.

export const ROUTE_VIEWS: Partial<Record<Route, ComponentType>> = {};

/** The captions window's view, fed by what the main window publishes. */
export const FLOATING_VIEW: ComponentType<{ mirror: StoreApi<FloatingMirrorState> }> | null = null;
