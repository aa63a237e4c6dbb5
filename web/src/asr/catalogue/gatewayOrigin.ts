import { gatewayOrigin, type Settings } from '../../state/settings';

export interface GatewayBuild {
  /** The production gateway origin (configuration of the build), or null in builds without one. */
  readonly productionOrigin: string | null;
  readonly development: boolean;
}

/** The gateway to ask: in development builds the settings' gateway address when set, else production. */
export function catalogueGatewayOrigin(settings: Settings, build: GatewayBuild): string | null {
  if (build.development && settings.official.devGatewayUrl !== null) return settings.official.devGatewayUrl;
  return gatewayOrigin(build.productionOrigin);
}
