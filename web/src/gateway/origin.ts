import { gatewayOrigin } from '../state/settings';

export interface OriginConfig {
  /** Development builds may point the client at another gateway. */
  readonly dev: boolean;
  /** The production gateway, supplied by the build; null when the build has none. */
  readonly productionOrigin: string | null;
}

/** The gateway origin in use: the development address when set in a development build, else the production one. */
export function resolveGatewayOrigin(devGatewayUrl: string | null, config: OriginConfig): string | null {
  const devOrigin = config.dev ? gatewayOrigin(devGatewayUrl) : null;
  return devOrigin ?? gatewayOrigin(config.productionOrigin);
}
