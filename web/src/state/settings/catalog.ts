// Built-in providers, as far as settings need them: recognition ids to validate
// choices, and language-model base URLs, because a translation section stored by
// an older version may name its provider only by address.

export const ASR_PROVIDER_IDS = [
  'deepgram',
  'assemblyai',
  'elevenlabs',
  'gladia',
  'groq',
  'openai',
  'soniox',
  'speechmatics',
  'dashscope',
  'volcengine',
  'tencent',
  'xfyun',
  // The recogniser built into the host: no account, no network.
  'local',
] as const;
export type BuiltinAsrProviderId = (typeof ASR_PROVIDER_IDS)[number];

/** Built-in language-model providers in menu order, with their documented API base URLs. */
export const LLM_PROVIDER_BASE_URLS = {
  deepseek: 'https://api.deepseek.com',
  claude: 'https://api.anthropic.com',
  gemini: 'https://generativelanguage.googleapis.com/v1beta/openai',
  openai: 'https://api.openai.com/v1',
  openrouter: 'https://openrouter.ai/api/v1',
  siliconflow: 'https://api.siliconflow.cn/v1',
  ark: 'https://ark.cn-beijing.volces.com/api/v3',
  kimi: 'https://api.moonshot.cn/v1',
  qwen: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
  zhipu: 'https://open.bigmodel.cn/api/paas/v4',
  ollama: 'http://localhost:11434/v1',
} as const;
export type BuiltinLlmProviderId = keyof typeof LLM_PROVIDER_BASE_URLS;
export const LLM_PROVIDER_IDS = Object.keys(LLM_PROVIDER_BASE_URLS) as readonly BuiltinLlmProviderId[];

export function isBuiltinAsrProvider(id: unknown): id is BuiltinAsrProviderId {
  return typeof id === 'string' && (ASR_PROVIDER_IDS as readonly string[]).includes(id);
}

export function isBuiltinLlmProvider(id: unknown): id is BuiltinLlmProviderId {
  return typeof id === 'string' && Object.hasOwn(LLM_PROVIDER_BASE_URLS, id);
}

/** Custom providers live beside the built-in ones, so their ids follow the same pattern. */
export const PROVIDER_ID = /^[a-z0-9][a-z0-9._-]{0,39}$/;
/** The base URLs a custom provider may have, trimmed, at most this long. */
export const BASE_URL = /^https?:\/\/[^\s]+$/;
export const BASE_URL_MAX_CHARS = 300;
export const MAX_CUSTOM_PROVIDERS = 20;
