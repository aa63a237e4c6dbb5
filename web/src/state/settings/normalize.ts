import { isLanguage } from '../texts';
import { isAccelerator } from './accelerator';
import { readAsrEndpoints } from './asrEndpoints';
import { isBuiltinAsrProvider } from './catalog';
import {
  cutText,
  flag,
  inRange,
  isFiniteNumber,
  nullableText,
  oneOf,
  section,
  snap,
  trimmedText,
  type Raw,
} from './fields';
import { gatewayOrigin } from './gateway';
import {
  LlmProviderSet,
  readAsrProviders,
  readLlmProviders,
  readModel,
  readModelMap,
  withCurrentModel,
} from './providers';
import { DEFAULT_SETTINGS as D, REDUCE_MOTION_CHOICES, THEMES, type Settings, type ThinkingEffort } from './schema';

export interface NormalizeOptions {
  /** Wall clock in ms; names a custom provider when the numbered names run out. */
  readonly now?: () => number;
}

const THINKING: readonly ThinkingEffort[] = ['off', 'low', 'medium', 'high', 'xhigh', 'max'];
const EAR_AHEAD_STEPS = [0, 0.25, 0.5] as const;
const OLD_MERGE_GAP_DEFAULT_HOURS = 3;

/**
 * Turns anything stored or patched into a complete, valid settings record, field by
 * field: one bad field falls back to its default and never costs the rest.
 */
export function normalizeSettings(input: unknown, options: NormalizeOptions = {}): Settings {
  const raw = section(input);
  const audio = section(raw['audio']);
  const asr = section(raw['asr']);
  const official = section(raw['official']);
  const floating = section(raw['floating']);
  const hotkeys = section(raw['hotkeys']);
  const ear = section(raw['ear']);

  const asrProviders = readAsrProviders(raw['asrProviders']);
  const asrProvider = asr['provider'];
  const knownAsr = (id: unknown) => isBuiltinAsrProvider(id) || asrProviders.some((custom) => custom.id === id);

  const llm = new LlmProviderSet(readLlmProviders(raw['llmProviders']), options.now ?? Date.now);
  const translate = readTranslate(section(raw['translate']), llm);
  const summary = readSummary(section(raw['summary']), llm, translate);

  return {
    schema: 1,
    language: isLanguage(raw['language']) ? raw['language'] : D.language,
    closeBehavior: oneOf(raw['closeBehavior'], ['exit', 'tray'], D.closeBehavior),
    autostart: flag(raw['autostart'], D.autostart),
    autoUpdateCheck: flag(raw['autoUpdateCheck'], D.autoUpdateCheck),
    theme: oneOf(raw['theme'], THEMES, D.theme),
    captionSize: oneOf(raw['captionSize'], ['s', 'm', 'l'], D.captionSize),
    showTimestamps: flag(raw['showTimestamps'], D.showTimestamps),
    reduceMotion: oneOf(raw['reduceMotion'], REDUCE_MOTION_CHOICES, D.reduceMotion),
    audio: {
      source: oneOf(audio['source'], ['mic', 'system'], D.audio.source),
      deviceId: nullableText(audio['deviceId']),
      rawMode: flag(audio['rawMode'], D.audio.rawMode),
      saveAudio: flag(audio['saveAudio'], D.audio.saveAudio),
      saveFormat: oneOf(audio['saveFormat'], ['opus', 'wav'], D.audio.saveFormat),
      saveAudioDays: keepDays(audio['saveAudioDays']),
    },
    asr: {
      provider: knownAsr(asrProvider) ? (asrProvider as string) : D.asr.provider,
      keyterms: flag(asr['keyterms'], D.asr.keyterms),
      models: readModelMap(asr['models'], isBuiltinAsrProvider),
      spoken: oneOf(asr['spoken'], ['en', 'ja', 'ko', 'zh', 'auto'], D.asr.spoken),
    },
    asrProviders,
    asrEndpoints: readAsrEndpoints(raw['asrEndpoints']),
    translate,
    summary,
    llmProviders: [...llm.list],
    official: {
      mode: oneOf(official['mode'], ['byok', 'vorn'], D.official.mode),
      username: trimmedText(official['username'], 1, 64, null),
      model: cutText(official['model'], 100),
      devGatewayUrl: gatewayOrigin(official['devGatewayUrl']),
      telemetry: flag(official['telemetry'], D.official.telemetry),
    },
    rightPanelOpen: flag(raw['rightPanelOpen'], D.rightPanelOpen),
    rightPanelWidth: isFiniteNumber(raw['rightPanelWidth'])
      ? Math.round(Math.min(520, Math.max(300, raw['rightPanelWidth'])))
      : D.rightPanelWidth,
    floating: {
      pinned: flag(floating['pinned'], D.floating.pinned),
      stage: flag(floating['stage'], D.floating.stage),
    },
    live: readLive(section(raw['live'])),
    hotkeys: {
      toggle: readHotkey(hotkeys, 'toggle', D.hotkeys.toggle),
      mark: readHotkey(hotkeys, 'mark', D.hotkeys.mark),
      floating: readHotkey(hotkeys, 'floating', D.hotkeys.floating),
    },
    ear: {
      engine: oneOf(ear['engine'], ['windows', 'soniox'], D.ear.engine),
      rate: inRange(ear['rate'], 0.7, 2, D.ear.rate),
      follow: flag(ear['follow'], D.ear.follow),
      ahead: snap(inRange(ear['ahead'], 0, 1.5, D.ear.ahead), EAR_AHEAD_STEPS),
      gapSec: inRange(ear['gapSec'], 0, 10, D.ear.gapSec),
      volume: inRange(ear['volume'], 0.05, 1, D.ear.volume),
      outputDeviceId: nullableText(ear['outputDeviceId']),
      micDeviceId: nullableText(ear['micDeviceId']),
      windowsVoice: nullableText(ear['windowsVoice']),
      sonioxVoice: trimmedText(ear['sonioxVoice'], 1, 50, D.ear.sonioxVoice),
    },
    vaultPath: nullableText(raw['vaultPath']),
  };
}

function readTranslate(raw: Raw, llm: LlmProviderSet): Settings['translate'] {
  const provider = llm.resolve(raw) ?? D.translate.provider;
  const model = readModel(raw['model']);
  return {
    provider,
    baseUrl: llm.baseUrlOf(provider) ?? D.translate.baseUrl,
    model,
    models: withCurrentModel(readModelMap(raw['models'], (id) => llm.has(id)), provider, model),
    topic: cutText(raw['topic'], 200),
    source: oneOf(raw['source'], ['asr', 'llm'], D.translate.source),
    live: flag(raw['live'], D.translate.live),
    target: oneOf(raw['target'], ['zh', 'en', 'ja', 'ko'], D.translate.target),
  };
}

/** Without a usable provider of its own, summaries follow the translation's choice. */
function readSummary(raw: Raw, llm: LlmProviderSet, translate: Settings['translate']): Settings['summary'] {
  const own = llm.resolve(raw);
  const ownModel = readModel(raw['model']);
  const provider = own ?? translate.provider;
  const model = own === null && ownModel === '' ? translate.model : ownModel;
  return {
    provider,
    model,
    models: withCurrentModel(readModelMap(raw['models'], (id) => llm.has(id)), provider, model),
  };
}

function readLive(raw: Raw): Settings['live'] {
  const pause = raw['autoPauseMinutes'];
  const interval = inRange(raw['stageIntervalSec'], 0, 600, D.live.stageIntervalSec);
  return {
    // A longer pause is capped, not reset: the user asked for patience, and 10 minutes is the most on offer.
    autoPauseMinutes: isFiniteNumber(pause) && pause > 10 ? 10 : inRange(pause, 0.5, 10, D.live.autoPauseMinutes),
    autoResume: flag(raw['autoResume'], D.live.autoResume),
    speakers: flag(raw['speakers'], D.live.speakers),
    paragraphGapSec: inRange(raw['paragraphGapSec'], 0.5, 10, D.live.paragraphGapSec),
    stageIntervalSec: Math.min(interval, 60),
    quickAnswers: flag(raw['quickAnswers'], D.live.quickAnswers),
    mergeGapMinutes:
      raw['mergeGapMinutes'] === undefined
        ? mergeGapFromHours(raw['mergeGapHours'])
        : inRange(raw['mergeGapMinutes'], 0, 1440, D.live.mergeGapMinutes),
    autoNotes: flag(raw['autoNotes'], D.live.autoNotes),
    qaScope: oneOf(raw['qaScope'], ['lecture', 'course', 'all'], D.live.qaScope),
    qaThinking: oneOf(raw['qaThinking'], THINKING, D.live.qaThinking),
    notesThinking: oneOf(raw['notesThinking'], THINKING, D.live.notesThinking),
  };
}

/**
 * Older versions stored the merge gap in hours. Their default (3 h) becomes today's
 * default rather than an hour, since the user never chose it.
 */
function mergeGapFromHours(hours: unknown): number {
  if (!isFiniteNumber(hours) || hours < 0 || hours === OLD_MERGE_GAP_DEFAULT_HOURS) return D.live.mergeGapMinutes;
  return Math.min(60, Math.round(hours * 60));
}

function readHotkey(raw: Raw, name: string, fallback: string | null): string | null {
  const value = raw[name];
  if (value === null && Object.hasOwn(raw, name)) return null;
  return isAccelerator(value) ? value : fallback;
}

/** Days to keep recordings, or null to keep them forever (also for anything unusable). */
function keepDays(value: unknown): number | null {
  return isFiniteNumber(value) && value >= 1 && value <= 3650 ? value : null;
}
