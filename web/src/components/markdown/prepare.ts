// The two text passes a document goes through before the Markdown renderer
// sees it: the front matter is cut off, and indentation that plain-text
// paragraphs rely on is kept visible.

const OPEN_LINE = /^---[ \t]*\r?\n/;
const CLOSE_LINE = /^---[ \t]*$/;
const KEY_LINE = /^[A-Za-z0-9_-]+:/;

/** Length of the front-matter block at the start of `text`, or 0 when there is none. */
function leadingFrontMatterLength(text: string): number {
  const open = OPEN_LINE.exec(text);
  if (!open) return 0;
  let pos = open[0].length;
  const inner: string[] = [];
  while (pos < text.length) {
    const lf = text.indexOf("\n", pos);
    const end = lf === -1 ? text.length : lf;
    let line = text.slice(pos, end);
    if (line.endsWith("\r") && lf !== -1) line = line.slice(0, -1);
    const next = lf === -1 ? text.length : lf + 1;
    // The first line after the opening one always belongs to the block.
    if (inner.length > 0 && CLOSE_LINE.test(line)) {
      return isFrontMatter(inner) ? next : 0;
    }
    inner.push(line);
    pos = next;
  }
  return 0;
}

function isFrontMatter(lines: string[]): boolean {
  const meaningful = lines.map((l) => l.trim()).filter((l) => l !== "" && !l.startsWith("#"));
  return meaningful.length === 0 || meaningful.some((l) => KEY_LINE.test(l));
}

/** Where the text after one leading byte-order mark and every stacked front-matter block begins. */
function frontMatterEnd(text: string): number {
  let end = text.startsWith("\uFEFF") ? 1 : 0;
  for (;;) {
    const length = leadingFrontMatterLength(text.slice(end));
    if (length === 0) return end;
    end += length;
  }
}

/**
 * Drops one leading byte-order mark, every stacked front-matter block at the
 * start and the white space after them. A leading block without a key line
 * is ordinary text and stays.
 */
export function stripLeadingFrontMatter(text: string): string {
  return text.slice(frontMatterEnd(text)).trimStart();
}

/**
 * Where the caret goes when an edit of `text` starts: at the first line of
 * the body, after the front matter and the blank lines that follow it, so
 * that typing at once cannot break the front matter. A text without front
 * matter starts at its beginning.
 */
export function editCaretOffset(text: string): number {
  const end = frontMatterEnd(text);
  if (end === 0 || (end === 1 && text.startsWith("\uFEFF"))) return 0;
  const blank = /^(?:[ \t]*\r?\n)*/.exec(text.slice(end));
  return end + (blank?.[0].length ?? 0);
}

const FENCE = /^[ \t]*(```|~~~)/;
const BLOCK_LINE = [
  /^\s*#{1,6}\s/,
  /^\s*>/,
  /^\s*[-+*]\s/,
  /^\s*\d+[.)]\s/,
  /^\s*(```|~~~)/,
  /^\s*(-{3,}|\*{3,}|_{3,})\s*$/,
  /^\s*\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?\s*$/,
];
const INDENT = /^[ \t]+/;

function isBlockLine(line: string): boolean {
  return BLOCK_LINE.some((re) => re.test(line));
}

function rewriteGroup(group: string[]): string[] {
  const hasFlushLine = group.some((l) => !INDENT.test(l));
  if (!hasFlushLine || group.some(isBlockLine)) return group;
  return group.map((line) =>
    line.replace(INDENT, (indent) => indent.replace(/\t/g, "&nbsp;".repeat(4)).replace(/ /g, "&nbsp;")),
  );
}

/**
 * Keeps the indentation of plain-text lines: in a paragraph that starts flush
 * and holds no Markdown block syntax, leading blanks and tabs become
 * non-breaking spaces, so "Steps:" followed by indented lines shows as
 * written instead of being folded into one line. Fenced code and paragraphs
 * that are indented throughout (indented code) are left alone.
 */
export function keepParagraphIndentation(text: string): string {
  const out: string[] = [];
  let group: string[] = [];
  let inFence = false;
  const closeGroup = () => {
    out.push(...rewriteGroup(group));
    group = [];
  };
  for (const line of text.split(/\r?\n/)) {
    if (FENCE.test(line)) {
      closeGroup();
      inFence = !inFence;
      out.push(line);
    } else if (inFence) {
      out.push(line);
    } else if (line.trim() === "") {
      closeGroup();
      out.push(line);
    } else {
      group.push(line);
    }
  }
  closeGroup();
  return out.join("\n");
}

/** The text the renderer gets for a document. */
export function prepareMarkdown(text: string): string {
  return keepParagraphIndentation(stripLeadingFrontMatter(text));
}
