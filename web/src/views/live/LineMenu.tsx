import { useEffect, useLayoutEffect, useRef } from 'react';
import type { CaptionLine } from '../../state/stores/captions';
import { t } from '../../state/texts';
import { lineMenuEntries } from './lineMenu';

export interface MenuPoint {
  readonly x: number;
  readonly y: number;
}

/** How the menu ended: an entry was chosen or the user backed out (focus goes back to the line), or it was left. */
export type MenuClose = 'done' | 'dismissed';

const EDGE_PX = 8;
const NAVIGATION: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_index, count) => count - 1,
};

/** The context menu of one caption line, at a point of the window. */
export function LineMenu({ line, at, onClose }: { line: CaptionLine; at: MenuPoint; onClose: (how: MenuClose) => void }) {
  const menu = useRef<HTMLDivElement>(null);
  const entries = lineMenuEntries(line);

  useLayoutEffect(() => {
    const element = menu.current;
    if (element === null) return;
    // Kept inside the window when opened near its right or bottom edge.
    const { width, height } = element.getBoundingClientRect();
    element.style.left = `${Math.max(EDGE_PX, Math.min(at.x, window.innerWidth - width - EDGE_PX))}px`;
    element.style.top = `${Math.max(EDGE_PX, Math.min(at.y, window.innerHeight - height - EDGE_PX))}px`;
    element.querySelector<HTMLElement>('[role=menuitem]')?.focus();
  }, [at]);

  useEffect(() => {
    const outside = (event: Event) => {
      if (!(event.target instanceof Node) || menu.current?.contains(event.target) !== true) onClose('dismissed');
    };
    const away = () => onClose('dismissed');
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('blur', away);
    window.addEventListener('resize', away);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('blur', away);
      window.removeEventListener('resize', away);
    };
  }, [onClose]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role=menuitem]') ?? [])];
    const move = NAVIGATION[event.key];
    if (move !== undefined && items.length > 0) {
      event.preventDefault();
      items[move(items.indexOf(document.activeElement as HTMLElement), items.length)]?.focus();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose('done');
    } else if (event.key === 'Tab') {
      event.preventDefault();
      onClose('done');
    }
  };

  const choose = (text: string) => {
    // Without clipboard access (a denied permission) there is nothing better to do than to close.
    void navigator.clipboard?.writeText(text).catch(() => undefined);
    onClose('done');
  };

  return (
    <div ref={menu} className="menu line-menu" role="menu" aria-label={t('editMenu.label')} style={{ left: at.x, top: at.y }} onKeyDown={onKeyDown}>
      {entries.map((entry) => (
        <button key={entry.label} type="button" role="menuitem" tabIndex={-1} className="menu-item" onClick={() => choose(entry.text)}>
          {t(entry.label)}
        </button>
      ))}
    </div>
  );
}
