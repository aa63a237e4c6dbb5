// Converts a stream of 16-bit samples between two rates by linear interpolation,
// chunk by chunk: the last input sample and the position between samples carry
// over, so the output of a stream cut into frames equals that of the whole.

export class LinearResampler {
  /** Input samples advanced per output sample, as the fraction stepNum / stepDen. */
  private readonly stepNum: number;
  private readonly stepDen: number;
  /** Position of the next output sample, in 1/stepDen of an input sample, counted from `held`. */
  private position = 0;
  /** The last input sample of the previous chunk, or null at the start. */
  private held: number | null = null;

  constructor(inputRate: number, outputRate: number) {
    const divisor = gcd(inputRate, outputRate);
    this.stepNum = inputRate / divisor;
    this.stepDen = outputRate / divisor;
  }

  push(input: Int16Array): Int16Array {
    const offset = this.held === null ? 0 : 1;
    const length = input.length + offset;
    const at = (index: number): number => (index < offset ? this.held! : input[index - offset]!);
    const out: number[] = [];
    // Each output sample needs both neighbours; the last one waits for the next chunk.
    for (;;) {
      const index = Math.floor(this.position / this.stepDen);
      if (index + 1 >= length) break;
      const fraction = (this.position % this.stepDen) / this.stepDen;
      out.push(Math.round(at(index) + (at(index + 1) - at(index)) * fraction));
      this.position += this.stepNum;
    }
    if (length > 0) {
      this.position -= (length - 1) * this.stepDen;
      this.held = at(length - 1);
    }
    return Int16Array.from(out);
  }

  /** Forgets the stream; the next chunk starts a new one. */
  reset(): void {
    this.position = 0;
    this.held = null;
  }
}

function gcd(a: number, b: number): number {
  return b === 0 ? a : gcd(b, a % b);
}
