// Everything the page reads back from disk or local storage (settings, app-state
// blobs, course context, the boot hint) is JSON that a newer version, another
// program or a broken disk may have written. Deep nesting would make every walk
// over it (parsing, normalising, carrying unknown keys along, writing it back)
// overflow the stack, so such a text is refused before it is parsed.

/** Far deeper than anything this application stores. */
export const MAX_STORED_JSON_DEPTH = 256;

export type StoredJson = { readonly ok: true; readonly value: unknown } | { readonly ok: false; readonly reason: 'syntax' | 'too_deep' };

/** Parses a stored JSON text, refusing one nested deeper than `maxDepth` objects and lists. */
export function parseStoredJson(text: string, maxDepth = MAX_STORED_JSON_DEPTH): StoredJson {
  if (nestingExceeds(text, maxDepth)) return { ok: false, reason: 'too_deep' };
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false, reason: 'syntax' };
  }
}

/** Whether brackets outside strings nest deeper than `maxDepth`; one pass, no recursion. */
function nestingExceeds(text: string, maxDepth: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const char = text.charCodeAt(i);
    if (inString) {
      if (char === BACKSLASH) i += 1;
      else if (char === QUOTE) inString = false;
    } else if (char === QUOTE) {
      inString = true;
    } else if (char === OPEN_BRACE || char === OPEN_BRACKET) {
      depth += 1;
      if (depth > maxDepth) return true;
    } else if (char === CLOSE_BRACE || char === CLOSE_BRACKET) {
      depth -= 1;
    }
  }
  return false;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
