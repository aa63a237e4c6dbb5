import type { SpeechChange } from '../../bridge/audio';
import { SPEECH_PREROLL_MS, type SessionConfig } from './config';
import { EnergyDetector } from './energyDetector';

// When a recording pauses by itself in silence and when it comes back: from the
// host's voice events, recognised text and, for voices the detector misses, the
// loudness of the room tried out in probes with a growing back-off.

export type AutoPauseConfig = Pick<
  SessionConfig,
  'autoPauseSilenceMs' | 'autoResume' | 'autoResumeSpeechMs' | 'resumeBackfillMs' | 'energyProbeMs' | 'energyProbeBackoffMs' | 'energyProbeMaxBackoffMs'
>;

export type PauseDecision = { readonly kind: 'silence'; readonly silenceMs: number } | { readonly kind: 'probe_no_text'; readonly backoffMs: number };

export type ResumeDecision = { readonly kind: 'speech'; readonly replayFromMs: number } | { readonly kind: 'loud'; readonly replayFromMs: number; readonly backoffMs: number };

export class AutoPause {
  speaking = false;
  speechStartMs = 0;
  silenceStartMs = 0;
  lastSpeechEndMs: number | null = null;
  voiceEvents = 0;
  readonly energy = new EnergyDetector();
  private probeEndsAtMs: number | null = null;
  private probeBackoffMs = 0;
  private nextProbeAtMs = 0;

  constructor(private config: AutoPauseConfig) {}

  configure(config: AutoPauseConfig): void {
    this.config = config;
  }

  reset(): void {
    this.speaking = false;
    this.speechStartMs = 0;
    this.silenceStartMs = 0;
    this.lastSpeechEndMs = null;
    this.voiceEvents = 0;
    this.energy.reset();
    this.resetProbe();
  }

  voice(change: SpeechChange): void {
    this.voiceEvents += 1;
    this.speaking = change.speaking;
    if (change.speaking) {
      this.speechStartMs = change.tMs;
    } else {
      this.silenceStartMs = change.tMs;
      this.lastSpeechEndMs = change.tMs;
    }
  }

  /** The recording is being heard again (connected, resumed) at `ms`. */
  silenceFrom(ms: number): void {
    this.silenceStartMs = Math.max(this.silenceStartMs, ms);
  }

  /** Non-blank recognised text: someone talks, whatever the detectors say. */
  textArrived(latestFrameMs: number): void {
    this.silenceFrom(latestFrameMs);
    this.resetProbe();
  }

  /** Manual pause and resume forget the probe and its back-off. */
  resetProbe(): void {
    this.probeEndsAtMs = null;
    this.probeBackoffMs = 0;
    this.nextProbeAtMs = 0;
  }

  /** Checked on each frame while live. */
  pauseDue(frameMs: number): PauseDecision | null {
    if (this.probeEndsAtMs !== null && frameMs >= this.probeEndsAtMs && !this.speaking) return this.probeFailed(frameMs);
    const { autoPauseSilenceMs } = this.config;
    if (autoPauseSilenceMs === null || this.speaking) return null;
    const silenceMs = frameMs - this.silenceStartMs;
    if (silenceMs < autoPauseSilenceMs) return null;
    return this.probeEndsAtMs !== null ? this.probeFailed(frameMs) : { kind: 'silence', silenceMs };
  }

  /** Checked on each frame of an automatic pause. */
  resumeDue(frameMs: number): ResumeDecision | null {
    if (!this.config.autoResume) return null;
    const backfillFromMs = frameMs - this.config.resumeBackfillMs;
    if (this.speaking && frameMs - this.speechStartMs >= this.config.autoResumeSpeechMs) {
      this.probeEndsAtMs = null;
      return { kind: 'speech', replayFromMs: Math.min(backfillFromMs, this.speechStartMs - SPEECH_PREROLL_MS) };
    }
    if (this.energy.loud && frameMs >= this.nextProbeAtMs) {
      this.probeEndsAtMs = frameMs + this.config.energyProbeMs;
      return { kind: 'loud', replayFromMs: backfillFromMs, backoffMs: this.probeBackoffMs };
    }
    return null;
  }

  spokeRecently(latestFrameMs: number, windowMs: number): boolean {
    return this.speaking || (this.lastSpeechEndMs !== null && latestFrameMs - this.lastSpeechEndMs < windowMs);
  }

  private probeFailed(frameMs: number): PauseDecision | null {
    this.probeEndsAtMs = null;
    if (this.config.autoPauseSilenceMs === null) return null;
    this.probeBackoffMs = this.probeBackoffMs === 0 ? this.config.energyProbeBackoffMs : Math.min(this.probeBackoffMs * 2, this.config.energyProbeMaxBackoffMs);
    this.nextProbeAtMs = frameMs + this.probeBackoffMs;
    return { kind: 'probe_no_text', backoffMs: this.probeBackoffMs };
  }
}
