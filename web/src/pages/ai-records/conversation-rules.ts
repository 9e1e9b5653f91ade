import { formatDate } from "../../i18n";

// How a captured conversation file is read: its front matter, the messages
// under their "### User" / "### Assistant" headings, and the list's helpers.

export interface ConversationMeta {
  title: string;
  date: string;
  model: string;
  /** The message count as written in the file. */
  messages: string;
}

export interface ConversationMessage {
  role: "user" | "assistant";
  /** The text inside the heading's parentheses, or "". */
  timestamp: string;
  content: string;
}

export const EMPTY_META: ConversationMeta = { title: "", date: "", model: "", messages: "" };
const META_KEYS = new Set(["title", "date", "model", "messages"]);

/** The front matter's four values and the body after it. */
export function parseConversationMeta(text: string): { meta: ConversationMeta; body: string } {
  if (!text.startsWith("---")) return { meta: { ...EMPTY_META }, body: text };
  const end = text.indexOf("---", 3);
  if (end < 0) return { meta: { ...EMPTY_META }, body: text };
  const meta = { ...EMPTY_META };
  for (const line of text.slice(3, end).split("\n")) {
    const match = /^(\w+):\s*(.+)$/.exec(line);
    if (!match || !META_KEYS.has(match[1])) continue;
    const value = match[2].trim();
    if (value !== "") meta[match[1] as keyof ConversationMeta] = value;
  }
  return { meta, body: text.slice(end + 3).trim() };
}

const HEADING = /^### (User|Assistant)[ \t]*(?:\(([^)\n]*)\))?[ \t]*$/gm;

/** The text before the first message heading and the messages. */
export function splitConversationMessages(body: string): { intro: string; messages: ConversationMessage[] } {
  const headings = [...body.matchAll(HEADING)];
  if (headings.length === 0) return { intro: body.trim(), messages: [] };
  const messages = headings.map((h, i) => {
    const lineEnd = body.indexOf("\n", h.index! + h[0].length);
    const start = lineEnd < 0 ? body.length : lineEnd + 1;
    const end = i + 1 < headings.length ? headings[i + 1].index! : body.length;
    return {
      role: h[1].toLowerCase() as ConversationMessage["role"],
      timestamp: h[2] ?? "",
      content: body.slice(start, Math.max(start, end)).trim(),
    };
  });
  return { intro: body.slice(0, headings[0].index).trim(), messages };
}

/** The conversation's date as its messages show it ("" without a date). */
export function conversationDay(date: string, locales?: string): string {
  return date === "" ? "" : formatDate(date, locales);
}

/** The time label of a message from its conversation's day: the day, a blank and the heading's time; nothing without a time. */
export function cardTimeLabel(day: string, timestamp: string): string {
  if (timestamp === "") return "";
  return day === "" ? timestamp : `${day} ${timestamp}`;
}



/** "3 / 10 / 57": the selected position, the loaded count and the total while more exist. */
export function positionBadge(selectedIndex: number, loaded: number, total: number, hasMore: boolean): string {
  const parts: string[] = [];
  if (selectedIndex >= 0) parts.push(String(selectedIndex + 1));
  parts.push(String(loaded));
  if (hasMore) parts.push(String(total));
  return parts.join(" / ");
}

/** The list row title: the front matter's title, else the file name without ".md". */
export function conversationTitle(meta: ConversationMeta | undefined, name: string): string {
  return meta?.title || name.replace(/\.md$/, "");
}

/** Message cards rendered per window; the next window comes when the end of the cards comes into view. */
export const CARD_WINDOW = 30;

/**
 * Characters of message text rendered in one step: the first step fills a
 * tall window with cards, the later ones come while the page is idle.
 */
export const CARD_STEP_CHARACTERS = 4_000;

/**
 * The count of cards shown after one step from `from`: those whose texts fit
 * in `CARD_STEP_CHARACTERS`, at least one more, never past `limit`.
 */
export function nextCardCount(messages: ConversationMessage[], from = 0, limit = from + CARD_WINDOW): number {
  let next = from;
  let characters = 0;
  while (next < Math.min(limit, messages.length)) {
    characters += messages[next].content.length;
    if (next > from && characters > CARD_STEP_CHARACTERS) break;
    next++;
  }
  return next;
}
