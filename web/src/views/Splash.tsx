import { useEffect, useState } from 'react';

const HOLD_MS = 900;
const FADE_MS = 450;

/** The short greeting over the first paint of the day; purely decorative. */
export function Splash({ onShown }: { onShown: () => void }) {
  const [phase, setPhase] = useState<'in' | 'out' | 'done'>('in');

  useEffect(() => {
    onShown();
    const fade = setTimeout(() => setPhase('out'), HOLD_MS);
    const done = setTimeout(() => setPhase('done'), HOLD_MS + FADE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(done);
    };
  }, [onShown]);

  if (phase === 'done') return null;
  return (
    <div className={`splash splash-${phase}`} aria-hidden="true" data-testid="splash">
      <span className="splash-mark">vorn</span>
    </div>
  );
}
