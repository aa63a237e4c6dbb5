// Tells whether the room is loud, independently of the host's voice detector, so a
// lecturer the detector misses can still end an automatic pause.

const START_FLOOR = 0.01;
const MIN_FLOOR = 0.0001;
const MIN_LOUD_LEVEL = 0.008;

export class EnergyDetector {
  private floor = START_FLOOR;
  private loudFraction = 0;

  get loud(): boolean {
    return this.loudFraction >= 0.5;
  }

  feed(samples: Int16Array): void {
    if (samples.length === 0) return;
    const ms = samples.length / 16;
    let sum = 0;
    for (const sample of samples) sum += sample * sample;
    const level = Math.sqrt(sum / samples.length) / 32768;
    if (level < this.floor) this.floor += (level - this.floor) * (1 - Math.exp(-ms / 400));
    else this.floor *= 1.05 ** (ms / 1000);
    this.floor = Math.max(MIN_FLOOR, this.floor);
    const frameLoud = level > 4 * this.floor && level > MIN_LOUD_LEVEL;
    this.loudFraction += ((frameLoud ? 1 : 0) - this.loudFraction) * (1 - Math.exp(-ms / 1000));
  }

  reset(): void {
    this.floor = START_FLOOR;
    this.loudFraction = 0;
  }
}
