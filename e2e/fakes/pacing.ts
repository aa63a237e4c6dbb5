// Services that refuse audio faster than real time: a fake checks that the audio
// it received never ran ahead of twice the time since the first chunk plus the
// short burst a client may send at once.

const BYTES_PER_MS = 32; // 16 kHz, 16-bit mono
const SPEED_UP = 2;
const BURST_MS = 600;
/** Timers and the loopback add a little jitter; a real overrun is far larger. */
const SLACK_MS = 250;

export interface PaceCheck {
  /** Records a chunk of audio; gives a violation when it arrived too early. */
  (bytes: number): string | null;
  /** Milliseconds of audio received so far. */
  readonly audioMs: () => number;
}

export function paceCheck(now: () => number = () => performance.now()): PaceCheck {
  let startedAt: number | null = null;
  let audioMs = 0;
  const check = (bytes: number): string | null => {
    const at = now();
    startedAt ??= at;
    audioMs += bytes / BYTES_PER_MS;
    const allowedMs = BURST_MS + (at - startedAt) * SPEED_UP + SLACK_MS;
    return audioMs > allowedMs ? `audio ran ahead: ${Math.round(audioMs)} ms of audio after ${Math.round(at - startedAt)} ms` : null;
  };
  return Object.assign(check, { audioMs: () => audioMs });
}
