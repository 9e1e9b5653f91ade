// Cutting a Markdown text into parts that parse alone as they would in the
// whole text, so that a long document can be parsed and shown part by part.

export interface MarkdownDefinition {
  /** The label as the parser compares it: lower case, runs of white space as one blank. */
  label: string;
  /** True for a footnote definition ("[^label]: ..."). */
  footnote: boolean;
  /** The definition's lines (link definitions only: a footnote needs no more than its label). */
  source: string;
}

export interface MarkdownSplit {
  /** The text, cut only between top-level blocks. */
  parts: string[];
  /** The first top-level definition of every label, in document order. */
  definitions: MarkdownDefinition[];
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const DEFINITION = /^ {0,3}\[((?:[^\\[\]]|\\.)+)\]:/;
// A footnote's label has no white space; "[^a b]: x" defines a link.
const FOOTNOTE_LABEL = /^\^(\S+)$/;
const ATX_HEADING = /^ {0,3}#{1,6}(\s|$)/;
// A line after a blank that may still belong to the block before it: a list
// item (a list goes on across blank lines) or indented content.
const MAY_CONTINUE = /^(\s|[-+*]([ \t]|$)|\d{1,9}[.)]([ \t]|$))/;
// HTML blocks that run on across blank lines, each with the text that ends it.
const HTML_BLOCKS: ReadonlyArray<readonly [RegExp, RegExp]> = [
  [/^ {0,3}<(script|pre|style|textarea)(\s|>|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
// Lines of a link definition taken for a part that refers to it: the
// destination or the title may stand on the next lines.
const DEFINITION_LINES = 3;

/** A label as the parser matches references to it. */
export function normalizeLabel(label: string): string {
  return label.replace(/\s+/g, " ").trim().toLowerCase();
}

function isBlank(line: string): boolean {
  return line.trim() === "";
}

/**
 * Cuts `text` into parts of at least `partSize` characters (the last may be
 * shorter). A cut falls only before a line that starts a new top-level block
 * after a blank line, outside fenced code and HTML blocks, and never before a
 * list item, so every part parses alone as it does inside the whole text,
 * except for references to definitions in other parts, which the caller puts
 * back from `definitions`.
 */
export function splitMarkdown(text: string, partSize: number): MarkdownSplit {
  const lines = text.split("\n");
  const parts: string[] = [];
  const definitions: MarkdownDefinition[] = [];
  const labels = new Set<string>();
  let partStart = 0; // line index
  let partLength = 0;
  let fence: { char: string; length: number } | null = null;
  let htmlEnd: RegExp | null = null;
  let previousBlank = true;
  // Where a link definition may start: at a block's start, after a heading or
  // another definition (it cannot interrupt a paragraph).
  let definitionMayStart = true;

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (fence) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence.char && close[1].length >= fence.length && isBlank(line.slice(close[0].length))) {
        fence = null;
        definitionMayStart = true;
      }
    } else if (htmlEnd) {
      if (htmlEnd.test(line)) {
        htmlEnd = null;
        definitionMayStart = true;
      }
    } else if (isBlank(line)) {
      definitionMayStart = true;
    } else {
      if (previousBlank && partLength >= partSize && !MAY_CONTINUE.test(line)) {
        parts.push(lines.slice(partStart, i).join("\n"));
        partStart = i;
        partLength = 0;
      }
      const open = FENCE.exec(line);
      const html = HTML_BLOCKS.find(([start]) => start.test(line));
      const definition = DEFINITION.exec(line);
      const footnoteLabel = definition ? FOOTNOTE_LABEL.exec(definition[1]) : null;
      if (open && !(open[1][0] === "`" && line.slice(open[0].length).includes("`"))) {
        fence = { char: open[1][0], length: open[1].length };
      } else if (html) {
        htmlEnd = html[1].test(line.replace(html[0], "")) ? null : html[1];
      } else if (definition && (footnoteLabel || definitionMayStart)) {
        // Footnote definitions may interrupt a paragraph, link definitions not.
        const footnote = footnoteLabel !== null;
        const label = normalizeLabel(footnoteLabel ? footnoteLabel[1] : definition[1]);
        const key = `${footnote ? "^" : ""}${label}`;
        if (!labels.has(key)) {
          labels.add(key);
          let end = i + 1;
          while (!footnote && end < i + DEFINITION_LINES && end < lines.length && !isBlank(lines[end]) &&
            !DEFINITION.test(lines[end])) end++;
          definitions.push({ label, footnote, source: footnote ? "" : lines.slice(i, end).join("\n") });
        }
      }
      definitionMayStart = (definition !== null && footnoteLabel === null) || ATX_HEADING.test(line);
    }
    previousBlank = isBlank(line);
    partLength += line.length + 1;
  }
  parts.push(lines.slice(partStart).join("\n"));
  return { parts, definitions };
}
