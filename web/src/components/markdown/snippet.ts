// A passage of a document as a list row or a search hit shows it: the words
// as a reader would read them, without the front matter and the Markdown
// marks around them. The search index marks its matches with "**", which
// cannot be told from bold text; matches are marked again here from the
// query's own terms.

const FENCE = /^\s*(```|~~~)/;
const RULE = /^\s*([-*_])(\s*\1){2,}\s*$/;
const TABLE_DELIMITER = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;
const FRONT_MATTER_KEY = /^[A-Za-z0-9_-]+\s*:/;
const ELLIPSIS = "...";

const isKeyLine = (line: string) => FRONT_MATTER_KEY.test(line.trim());
const isFrontMatterLine = (line: string) => line.trim() === "" || isKeyLine(line);

/**
 * The lines of a passage without its front matter: a block opened by "---"
 * at its start, or, for a passage that starts inside the block, the
 * `key: value` lines before the first "---". A passage made of front matter
 * alone keeps its lines (the match is in them).
 */
function withoutFrontMatter(lines: string[]): string[] {
  const first = lines.findIndex((line) => line.trim() !== "");
  if (first < 0) return lines;
  // The index cuts a passage anywhere, its first line too ("...clipboard").
  const cut = lines[first].trim().startsWith(ELLIPSIS);
  const head = lines[first].trim().slice(cut ? ELLIPSIS.length : 0).trim();
  let end = -1;
  if (head === "---") {
    const close = lines.findIndex((line, i) => i > first && line.trim() === "---");
    end = close >= 0 ? close : lines.length - 1;
    if (close < 0 && !lines.slice(first + 1).every(isFrontMatterLine)) end = -1;
  } else {
    const close = lines.findIndex((line) => line.trim() === "---");
    const inside = lines.slice(first + 1, Math.max(close, first + 1));
    const keyed = isKeyLine(head) || (cut && inside.some(isKeyLine));
    if (close > first && keyed && inside.every(isFrontMatterLine)) end = close;
  }
  if (end < 0) return lines;
  const rest = lines.slice(end + 1);
  return rest.some((line) => line.trim() !== "") ? rest : lines.filter((line) => line.trim() !== "---");
}

/**
 * One line without its block marks (heading, quote, list, task box, table
 * bars); the index's cut marks at either end of the line stay around it.
 */
function lineText(full: string): string | null {
  const lead = full.trimStart().startsWith(ELLIPSIS) ? ELLIPSIS : "";
  const trail = full.trimEnd().endsWith(ELLIPSIS) && full.trim() !== ELLIPSIS ? ELLIPSIS : "";
  let line = full;
  if (lead) line = line.trimStart().slice(ELLIPSIS.length);
  if (trail) line = line.trimEnd().slice(0, -ELLIPSIS.length);
  if (FENCE.test(line) || RULE.test(line) || TABLE_DELIMITER.test(line)) return null;
  let text = line
    .replace(/^\s{0,3}#{1,6}\s+/, "")
    .replace(/^(\s*>\s?)+/, "")
    .replace(/^\s*([-*+]|\d{1,9}[.)])\s+(\[[ xX]\]\s+)?/, "");
  if (/^\s*\|.*\|\s*$/.test(text)) text = text.trim().slice(1, -1).split("|").map((cell) => cell.trim()).join("  ");
  return lead + inlineText(text) + trail;
}

/** Inline marks: images and links by their text, code, emphasis, strikethrough and tags by their content. */
export function inlineText(text: string): string {
  return text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]+)\]\([^)]*\)/g, "$1")
    .replace(/`+([^`]*)`+/g, "$1")
    .replace(/\*{2,}|~~/g, "")
    .replace(/(^|[^\w*])\*(?=\S)([^*]*?\S)\*(?!\w)/g, "$1$2")
    .replace(/(^|[^\w])__?(?=\S)([^_]*?\S)__?(?![\w])/g, "$1$2")
    .replace(/<\/?[A-Za-z][^<>]*>/g, "");
}

/**
 * A passage as plain lines: no front matter, no Markdown marks, no empty
 * lines. The cut marks ("...") of the index stay. A search hit's snippet
 * holds no front matter but the one field its match is in, and starts on
 * the line of its match (`fromIndex`): its lines are all kept.
 */
export function snippetText(passage: string, { fromIndex = false } = {}): string {
  const all = passage.replace(/\r\n?/g, "\n").split("\n");
  const lines = fromIndex ? all : withoutFrontMatter(all);
  const shown: string[] = [];
  for (const line of lines) {
    const text = lineText(line);
    if (text !== null && text.trim() !== "" && text.trim() !== ELLIPSIS) shown.push(text.trim());
  }
  return shown.join("\n");
}

export interface SnippetPiece {
  text: string;
  match: boolean;
}

const FTS_OPERATORS = new Set(["AND", "OR", "NOT", "NEAR"]);

/** The words a query looks for, lower-cased: quotes, prefix stars and operators left out. */
export function queryTerms(query: string): string[] {
  const terms = query
    .split(/\s+/)
    .filter((word) => !FTS_OPERATORS.has(word))
    .map((word) => word.replace(/^[-+"(]+|["()*]+$/g, "").toLowerCase())
    .filter((word) => word !== "");
  return [...new Set(terms)].sort((a, b) => b.length - a.length);
}

/** `text` cut into pieces, the occurrences of the query's terms (any case) marked. */
export function markTerms(text: string, query: string): SnippetPiece[] {
  const terms = queryTerms(query);
  if (terms.length === 0 || text === "") return text === "" ? [] : [{ text, match: false }];
  const pattern = new RegExp(terms.map((term) => term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|"), "giu");
  const pieces: SnippetPiece[] = [];
  let at = 0;
  for (const found of text.matchAll(pattern)) {
    if (found.index > at) pieces.push({ text: text.slice(at, found.index), match: false });
    pieces.push({ text: found[0], match: true });
    at = found.index + found[0].length;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), match: false });
  return pieces;
}
