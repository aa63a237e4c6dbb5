// A Soniox-speaking recogniser for tests on the real audio path: it "recognises"
// audio by its place on the capture's time line, one word per 400 ms and a
// sentence per five words, so what a page shows can be checked word by word.
import { createHash } from 'node:crypto';
import type { FakeConnection } from './wsFake.ts';

export const FRAME_MS = 20;
export const FRAMES_PER_WORD = 20;
export const WORDS_PER_SENTENCE = 5;

export interface ConnectionTrack {
  first: number | null;
  last: number | null;
  readonly arrivals: number[];
}

/**
 * Every frame is known by its content, so a frame heard again on a new
 * connection keeps its place. Word w covers frames [20w, 20w + 20); each is
 * answered once its last frame arrived, with times relative to the connection's
 * own first frame.
 */
export class TimelineRecogniser {
  private readonly placeOf = new Map<string, number>();
  private next = 0;
  private readonly tracks = new Map<FakeConnection, ConnectionTrack>();

  track(connection: FakeConnection): ConnectionTrack {
    let track = this.tracks.get(connection);
    if (track === undefined) {
      track = { first: null, last: null, arrivals: [] };
      this.tracks.set(connection, track);
    }
    return track;
  }

  hear(connection: FakeConnection, data: Buffer): void {
    const track = this.track(connection);
    const key = createHash('sha1').update(data).digest('base64');
    const known = this.placeOf.get(key);
    // A known frame keeps its place only where it continues this connection's audio.
    const place = known !== undefined && (track.last === null || known === track.last + 1) ? known : track.last === null ? this.next : track.last + 1;
    this.placeOf.set(key, place);
    this.next = Math.max(this.next, place + 1);
    track.first ??= place;
    track.last = place;
    track.arrivals.push(performance.now());
    const local = (frame: number) => (frame - track.first!) * FRAME_MS;
    const word = Math.floor(place / FRAMES_PER_WORD);
    const wordStart = word * FRAMES_PER_WORD;
    if (wordStart < track.first) return;
    if (place % FRAMES_PER_WORD === FRAMES_PER_WORD / 2) {
      connection.sendJson({ tokens: [{ text: ` w${word}`, start_ms: local(wordStart), end_ms: local(place), is_final: false }] });
    }
    if (place % FRAMES_PER_WORD === FRAMES_PER_WORD - 1) {
      const endsSentence = word % WORDS_PER_SENTENCE === WORDS_PER_SENTENCE - 1;
      const tokens = [{ text: ` w${word}${endsSentence ? '.' : ''}`, start_ms: local(wordStart), end_ms: local(place + 1), is_final: true }];
      connection.sendJson({ tokens: endsSentence ? [...tokens, { text: '<end>', is_final: true }] : tokens });
    }
  }
}
