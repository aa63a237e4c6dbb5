import { useEffect, useRef } from 'react';
import { BAR_PHASES_MS, barScale, followTarget, nextMeter } from './levelMeter';

interface LevelBarsProps {
  readonly onLevel: ((listener: (level: number) => void) => () => void) | null;
  readonly reducedMotion: boolean;
}

/** Five bars breathing with the capture level; drawn straight to the DOM, off React's path. */
export function LevelBars({ onLevel, reducedMotion }: LevelBarsProps) {
  const bars = useRef<Array<HTMLSpanElement | null>>([]);

  useEffect(() => {
    if (onLevel === null) return;
    let reference = 0.05;
    let target = 0;
    let shown = 0;
    let lastLevelAt = performance.now();
    let lastFrameAt = lastLevelAt;
    let frame = 0;
    const draw = (time: number) => {
      shown = followTarget(shown, target, time - lastFrameAt);
      lastFrameAt = time;
      bars.current.forEach((bar, index) => {
        if (bar !== null) bar.style.transform = `scaleY(${barScale(shown, time, BAR_PHASES_MS[index] ?? 0, reducedMotion)})`;
      });
      frame = shown < 0.01 && target === 0 ? 0 : requestAnimationFrame(draw);
    };
    const stop = onLevel((level) => {
      const now = performance.now();
      ({ reference, target } = nextMeter(reference, level, now - lastLevelAt));
      lastLevelAt = now;
      if (frame === 0) {
        lastFrameAt = now;
        frame = requestAnimationFrame(draw);
      }
    });
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [onLevel, reducedMotion]);

  return (
    <span className="level-bars" aria-hidden>
      {BAR_PHASES_MS.map((phase, index) => (
        <span key={phase} ref={(element) => void (bars.current[index] = element)} />
      ))}
    </span>
  );
}
