// How a failure text is shown: the sentence the user reads first, and git's
// own output behind "Details". The desktop side's classifier writes them as
// "<message> Details: <output>".

const MARK = " Details: ";

export function splitDetails(text: string): { summary: string; details: string } {
  const at = text.indexOf(MARK);
  if (at < 0) return { summary: text, details: "" };
  return { summary: text.slice(0, at), details: text.slice(at + MARK.length) };
}

/** Characters that fit one line of a toast or the sidebar notice. */
export const ONE_LINE_CHARS = 80;

/** A text that needs more than a line: it stays until the user closes it. */
export function isLongMessage(text: string): boolean {
  return text.length > ONE_LINE_CHARS || text.includes("\n");
}
