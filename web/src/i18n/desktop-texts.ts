// How the window reads a text the desktop side sent it (an answer, a
// refusal, a reason, a notice) in its own language.
//
// The desktop writes its texts in English, each marked where it is written
// (core/src/utils/window_text.h): a whole text, or a template whose
// placeholders ({}, {0}, {name}, as fmt reads them) it fills. The catalog
// (desktop-zh.ts) holds each template's Chinese, keyed by the template as
// marked. A text is read against the templates, the most specific first (the
// most fixed characters): the first whose fixed parts it holds, in order and
// whole, gives the text, and each value it filled in is read the same way,
// so that a reason inside "Push failed: {}" comes in the window's language
// too. A value no template reads (a path, git's own output) stays as it came,
// and so does a text no template reads.
//
// A failure's git output behind " Details: " (the way the desktop writes a
// failure it classified, stores/error-details.ts) is git's: only the words
// before it are read, and the mark stays, so that the window still shows
// the output behind its "Details" link.
//
// A template of punctuation alone ("{}; {}") has no words of its own: it
// joins texts. It is tried first, so that a text joined to another is not
// taken for the value at the end of the first ("kept {}"), and it reads a
// text only where each of its parts is one; every place its mark stands is
// tried (a path may hold a "; " too).

import type { Locale } from "./translate";

interface Template {
  /** The fixed parts around the placeholders: one more than there are placeholders. */
  fixed: string[];
  /** The placeholders' names in order, `{}` numbered by its place among them. */
  slots: string[];
  /** The template in the other language, its placeholders named alike. */
  target: string;
  glue: boolean;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]*)\}/g;

/** The fixed parts and the placeholders of a template, `{}` named by its place. */
export function templateParts(text: string): { fixed: string[]; slots: string[] } {
  const fixed: string[] = [];
  const slots: string[] = [];
  let at = 0;
  let counted = 0;
  for (const mark of text.matchAll(PLACEHOLDER)) {
    fixed.push(text.slice(at, mark.index));
    slots.push(mark[1] === "" ? String(counted++) : mark[1]);
    at = mark.index + mark[0].length;
  }
  fixed.push(text.slice(at));
  return { fixed, slots };
}

/** Whether a template's fixed parts hold no word: it only joins texts. */
export function isGlue(fixed: readonly string[]): boolean {
  return !/\p{L}/u.test(fixed.join(""));
}

/** The templates of a catalog in the order they are tried: joins, then the most specific first. */
export function compileCatalog(catalog: Readonly<Record<string, string>>): Template[] {
  const weight = (t: Template) => (t.glue ? Infinity : t.fixed.reduce((sum, part) => sum + part.length, 0));
  return Object.entries(catalog)
    .map(([source, target]) => {
      const { fixed, slots } = templateParts(source);
      return { fixed, slots, target, glue: isGlue(fixed) };
    })
    .sort((a, b) => weight(b) - weight(a));
}

/**
 * The values `template` fills in to give `text`, each place its fixed parts
 * can stand taken leftmost; for a glue template, every place of its one mark.
 */
function* fillings(template: Template, text: string): Generator<string[]> {
  const { fixed } = template;
  const head = fixed[0];
  const tail = fixed[fixed.length - 1];
  if (fixed.length === 1) {
    if (text === head) yield [];
    return;
  }
  if (!text.startsWith(head) || !text.endsWith(tail) || text.length < head.length + tail.length) return;
  const end = text.length - tail.length;
  if (template.glue && fixed.length === 3) {
    for (let at = text.indexOf(fixed[1], head.length + 1); at >= 0 && at + fixed[1].length < end; at = text.indexOf(fixed[1], at + 1)) {
      yield [text.slice(head.length, at), text.slice(at + fixed[1].length, end)];
    }
    return;
  }
  const values: string[] = [];
  let from = head.length;
  for (let i = 1; i < fixed.length - 1; i++) {
    // A value holds one character at least.
    const at = text.indexOf(fixed[i], from + 1);
    if (at < 0 || at + fixed[i].length > end) return;
    values.push(text.slice(from, at));
    from = at + fixed[i].length;
  }
  if (end <= from) return;
  values.push(text.slice(from, end));
  yield values;
}

/** `target` with each placeholder replaced by the value of its name, in one pass. */
function fill(target: string, slots: readonly string[], values: readonly string[]): string {
  let counted = 0;
  return target.replace(PLACEHOLDER, (mark, name: string) => {
    const slot = name === "" ? String(counted++) : name;
    const i = slots.indexOf(slot);
    return i < 0 ? mark : values[i];
  });
}

// The mark before git's output in a failure the desktop classified.
const DETAILS = " Details: ";

// Values within values: deeper than any text the desktop writes.
const MAX_DEPTH = 8;

/**
 * `text` read against `templates`; null when none reads it. `known` keeps
 * the parts already read: a join tries each place of its mark.
 */
export function readText(templates: readonly Template[], text: string, depth = 0, known = new Map<string, string | null>()): string | null {
  if (depth > MAX_DEPTH || text === "") return null;
  const seen = known.get(text);
  if (seen !== undefined) return seen;
  let shown: string | null = null;
  search: for (const template of templates) {
    for (const values of fillings(template, text)) {
      const read = values.map((value) => readText(templates, value, depth + 1, known));
      if (template.glue && read.some((value) => value === null)) continue;
      shown = fill(template.target, template.slots, read.map((value, i) => value ?? values[i]));
      break search;
    }
  }
  known.set(text, shown);
  return shown;
}

/**
 * A reader of the desktop's texts for one catalog per language; a language
 * without one (English, the desktop's own) shows them as they came. Each
 * text is read once: a notice re-renders often.
 */
export function desktopTextReader(catalogs: Partial<Record<Locale, Readonly<Record<string, string>>>>) {
  const compiled = new Map<Locale, Template[]>();
  const read = new Map<string, string>();
  return (locale: Locale, text: string): string => {
    const catalog = catalogs[locale];
    if (!catalog || text === "") return text;
    let templates = compiled.get(locale);
    if (!templates) compiled.set(locale, (templates = compileCatalog(catalog)));
    const key = `${locale}\u0000${text}`;
    let shown = read.get(key);
    if (shown === undefined) {
      const details = text.indexOf(DETAILS);
      const summary = details < 0 ? text : text.slice(0, details);
      shown = (readText(templates, summary) ?? summary) + (details < 0 ? "" : text.slice(details));
      // The window is sent a few texts an hour; a bound all the same.
      if (read.size > 500) read.clear();
      read.set(key, shown);
    }
    return shown;
  };
}
