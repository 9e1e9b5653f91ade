// The text of a clip file: a front-matter block (date, source, size) that the
// watcher writes, then the clip's body. Views show and edit the body only.

const OPENING = /^---\r?\n/;

/** End of the leading front-matter block (just after its closing "---"), or -1. */
function frontMatterEnd(text: string): number {
  const open = OPENING.exec(text);
  if (!open) return -1;
  // An empty block closes on the line right after the opening one.
  const close = text.indexOf("\n---", open[0].length - 1);
  return close === -1 ? -1 : close + 4;
}

/** The clip's body: the text without its front-matter block, trimmed. */
export function stripClipFrontMatter(text: string): string {
  const end = frontMatterEnd(text);
  return (end === -1 ? text : text.slice(end)).trim();
}

/** The file text after an edit of the body: the old block kept, an empty line, the body ending in a line break. */
export function mergeClipFrontMatter(raw: string, body: string): string {
  const ended = body.endsWith("\n") ? body : `${body}\n`;
  const end = frontMatterEnd(raw);
  return end === -1 ? ended : `${raw.slice(0, end)}\n\n${ended}`;
}

// Targets that already name a place of their own: web and data addresses,
// absolute paths and paths from the repository's top.
const ROOTED_TARGETS = ["http", "data:", "/", "clips/", "imports/", "notes/", "conversations/", "plans/", "claude-config/"];
const MARKDOWN_IMAGE = /(!\[[^\]]*\]\()([^)\s]*)/g;

/**
 * A clip body moved out of its folder: every image target relative to the
 * clip's folder (the target up to the first blank or ")") gets that folder in
 * front, so the picture still shows from the new place.
 */
export function rebaseClipImageLinks(body: string, clipPath: string): string {
  const slash = clipPath.lastIndexOf("/");
  const folder = slash === -1 ? "" : clipPath.slice(0, slash);
  if (folder === "") return body;
  return body.replace(MARKDOWN_IMAGE, (whole, opening: string, target: string) =>
    target === "" || ROOTED_TARGETS.some((prefix) => target.startsWith(prefix)) ? whole : `${opening}${folder}/${target}`,
  );
}

/** What copying a clip puts on the clipboard: a screenshot's picture (by its repository path), else the body's text. */
export type ClipCopy = string | { imagePath: string };

const SCREENSHOT_BODY = /^!\[[^\]]*\]\(([^)\s]+)\)$/;

/**
 * The copy of a clip: for a screenshot (its body is one image link) the
 * picture, found beside the clip; for any other clip its body, else `shown`.
 */
export function clipCopyContent(clipPath: string, raw: string, shown = ""): ClipCopy {
  const body = stripClipFrontMatter(raw);
  const image = SCREENSHOT_BODY.exec(body);
  if (image && !/^[a-z]+:/i.test(image[1])) {
    const linked = SCREENSHOT_BODY.exec(rebaseClipImageLinks(body, clipPath))![1];
    return { imagePath: linked.replace(/^\//, "") };
  }
  return body || shown;
}
