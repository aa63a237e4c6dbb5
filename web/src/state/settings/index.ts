export { isAccelerator, toAccelerator, type KeyCombination } from './accelerator';
export {
  asrEndpointOrigin,
  readAsrEndpoints,
  REGIONAL_ASR_ENDPOINTS,
  type AsrEndpoints,
  type RegionalAsrEndpoint,
} from './asrEndpoints';
export {
  ASR_PROVIDER_IDS,
  isBuiltinAsrProvider,
  isBuiltinLlmProvider,
  LLM_PROVIDER_BASE_URLS,
  LLM_PROVIDER_IDS,
  PROVIDER_ID,
  type BuiltinAsrProviderId,
  type BuiltinLlmProviderId,
} from './catalog';
export { applyAppearance, applySettingsEffects, type Appearance, type AppearanceRoot, type EffectTarget } from './effects';
export { isCredentialKey } from './extras';
export { nullableText, oneOf } from './fields';
export { gatewayOrigin } from './gateway';
export { issueCanRetry, issueSeverity, issueText, type IssueKind, type SettingsIssue } from './issues';
export { normalizeSettings, type NormalizeOptions } from './normalize';
export * from './schema';
export {
  createSettingsStore,
  ISSUE_TOAST_MS,
  type SettingsNotice,
  type SettingsPlatform,
  type SettingsState,
  type SettingsStore,
  type SettingsStoreOptions,
} from './store';
