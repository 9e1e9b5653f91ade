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

/** What a part continues: the rows of the table, or the lines of the paragraph, that the part before it ends with. */
export type Continues = "table" | "paragraph";

export interface MarkdownPiece {
  /** The text to parse: for a table's rows, the table's header and delimiter rows come first. */
  text: string;
  /** Characters of the document the part covers. */
  length: number;
  /** What drawing the part costs, in characters: its characters and `CELL_WEIGHT` more for every table cell. */
  weight: number;
  continues?: Continues;
}

/**
 * Characters that a table cell counts as when parts are sized: every cell is
 * an element of its own with its style and its box, however short its text,
 * so a table costs the page several times what prose of the same length
 * costs. Parts and drawing steps are sized by this weight, which keeps a
 * wide table's first screen and each step to about 250 cells: the style and
 * layout of one commit on the page's thread grow with the cells it brings.
 */
export const CELL_WEIGHT = 48;

export interface MarkdownSplit {
  /** The text, cut between top-level blocks, and inside a long table or paragraph. */
  parts: MarkdownPiece[];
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

// A table starts with a header row right after a blank line and a delimiter
// row with as many cells; the rows that follow and start with '|' are rows of
// the table wherever they stand, so a long table may be cut before any of them.
const DELIMITER_ROW = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const ROW = /^ {0,3}\|/;
// Lines that may start a block, or that end or change the paragraph before
// them (a setext underline, a table's delimiter row): a paragraph is cut only
// between two lines that none of these fits.
const NOT_PARAGRAPH_TEXT = /^( {4}|\t| {0,3}([#>|<[]|[-+*]([ \t]|$)|\d{1,9}[.)]([ \t]|$)|[-*_=](\s*[-*_=])*\s*$|`{3}|~{3}))/;

function isParagraphText(line: string): boolean {
  return !isBlank(line) && !NOT_PARAGRAPH_TEXT.test(line) && !line.includes("|");
}
// A line whose end is a hard line break ties it to the next one.
const HARD_BREAK_END = /( {2,}|\\)$/;

/**
 * Whether the lines after `start` that `inside` accepts run to a blank line
 * or the end of the text. Only a paragraph or a table that ends so is cut
 * inside: a line that ends one otherwise may change it (a setext underline
 * makes a paragraph a heading), depend on it (a list item after a paragraph)
 * or still belong to it (a table row without a leading '|').
 */
function endsAtBlankLine(lines: string[], start: number, inside: (line: string) => boolean): boolean {
  let i = start + 1;
  while (i < lines.length && inside(lines[i])) i++;
  return i === lines.length || isBlank(lines[i]);
}

/** The cells of a table row, '|' escaped with '\\' kept inside its cell. */
function cellCount(line: string): number {
  const cells = line.trim().replace(/^\|/, "").replace(/(^|[^\\])\|$/, "$1").split(/(?<!\\)\|/);
  return cells.length;
}

/** Parts of a long paragraph or table run to this many times the part size before they are cut inside. */
export const PARAGRAPH_CUT_FACTOR = 4;

/**
 * Cuts `text` into parts of at least `partSize` in weight (characters, and
 * `CELL_WEIGHT` for every table cell; the last part may be lighter). A cut falls before a line that starts a new top-level block after
 * a blank line, outside fenced code and HTML blocks, and never before a list
 * item, so every part parses alone as it does inside the whole text, except
 * for references to definitions in other parts, which the caller puts back
 * from `definitions`. Two blocks may be cut inside, because one of them can
 * hold a whole document: a table before one of its rows (the part repeats the
 * table's header and delimiter rows, and continues the table), and a
 * top-level paragraph of more than `PARAGRAPH_CUT_FACTOR` parts before one of
 * its plain lines (the part continues the paragraph).
 */
export function splitMarkdown(text: string, partSize: number): MarkdownSplit {
  const lines = text.split("\n");
  const parts: MarkdownPiece[] = [];
  const definitions: MarkdownDefinition[] = [];
  const labels = new Set<string>();
  let partStart = 0; // line index
  let partLength = 0;
  let partWeight = 0;
  let partPrefix = "";
  let partContinues: Continues | undefined;
  let fence: { char: string; length: number } | null = null;
  let htmlEnd: RegExp | null = null;
  let previousBlank = true;
  // Where a link definition may start: at a block's start, after a heading or
  // another definition (it cannot interrupt a paragraph).
  let definitionMayStart = true;
  // The table being read: its header and delimiter rows, its cells per row, and whether a row followed.
  let table: { head: string; columns: number; rows: boolean } | null = null;
  // Inside a top-level paragraph that started after a blank line or a heading.
  let paragraph = false;
  let afterHeading = false;

  const cut = (at: number, prefix: string, continues?: Continues) => {
    parts.push({
      text: partPrefix + lines.slice(partStart, at).join("\n"),
      length: partLength,
      weight: partWeight,
      continues: partContinues,
    });
    partStart = at;
    partLength = 0;
    partWeight = 0;
    partPrefix = prefix;
    partContinues = continues;
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    // Table cells on this line.
    let cells = 0;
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
      table = null;
      paragraph = false;
    } else if (table && ROW.test(line)) {
      if (table.rows && partWeight >= partSize) cut(i, table.head, "table");
      table.rows = true;
      // Every row has the header's cells: the parser fills up or drops the rest.
      cells = table.columns;
    } else if (paragraph && isParagraphText(line)) {
      if (partWeight >= partSize * PARAGRAPH_CUT_FACTOR && !HARD_BREAK_END.test(lines[i - 1])) cut(i, "", "paragraph");
    } else {
      table = null;
      // A part that continues a block holds only the block's lines.
      if (previousBlank && (partContinues !== undefined || (partWeight >= partSize && !MAY_CONTINUE.test(line)))) {
        cut(i, "");
      }
      const next = lines[i + 1];
      if (previousBlank && ROW.test(line) && next !== undefined && DELIMITER_ROW.test(next) && next.includes("|") &&
        cellCount(line) === cellCount(next) && endsAtBlankLine(lines, i + 1, (l) => ROW.test(l))) {
        const columns = cellCount(line);
        table = { head: `${line}\n${next}\n`, columns, rows: false };
        partLength += line.length + next.length + 2;
        partWeight += line.length + next.length + 2 + columns * CELL_WEIGHT;
        previousBlank = false;
        afterHeading = false;
        definitionMayStart = false;
        paragraph = false;
        i++;
        continue;
      }
      paragraph = (previousBlank || afterHeading) && isParagraphText(line) && !MAY_CONTINUE.test(line) &&
        endsAtBlankLine(lines, i, isParagraphText);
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
    afterHeading = !fence && !htmlEnd && ATX_HEADING.test(line);
    previousBlank = isBlank(line);
    partLength += line.length + 1;
    partWeight += line.length + 1 + cells * CELL_WEIGHT;
  }
  cut(lines.length, "");
  return { parts, definitions };
}
