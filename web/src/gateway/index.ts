export { createAccount, type Account, type AccountOptions } from './account';
export type { FileStartAnswer, FileState, FileStatusAnswer, HealthAnswer, RecognitionKeyAnswer, TemporaryKey, UsageAnswer } from './answers';
export { createGatewayClient, type GatewayClient, type RequestOptions, type UsageOptions } from './client';
export { gatewayErrorKey, gatewayErrorText } from './errorText';
export type { RecognitionToken } from './fileTokens';
export {
  CLIENT_CODES,
  GatewayError,
  isBlockedCode,
  SERVICE_CODES,
  type BlockedCode,
  type GatewayErrorCode,
  type ServiceCode,
} from './gatewayError';
export type { AccountGenerations, Generation } from './generation';
export { INSTALL_SECRET_ID } from './installId';
export { createOfficialGateway, TOKEN_SECRET_ID, type OfficialGateway, type OfficialGatewayOptions } from './official';
export type { GatewayHooks, GatewayOutcome, GatewayRuntime } from './operation';
export type { FileStartRequest, ModelDefaultsAnswer, ProblemReport, RecognitionKeyRequest, Replay, UsageReport } from './operations';
export {
  applyOutcome,
  createOfficialStore,
  INITIAL_OFFICIAL_STATE,
  resetOfficialStore,
  type MeterStatus,
  type OfficialState,
  type OfficialStore,
  type Reach,
} from './officialStore';
export { resolveGatewayOrigin } from './origin';
export { GATEWAY_RECOGNITION_PROVIDERS, requestRecognitionKey, type RecognitionKey, type TokenAuth } from './recognitionKey';
export type { FetchLike } from './send';
export { realTimers, type GatewayTimers } from './timers';
