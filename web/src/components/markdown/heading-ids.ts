// Anchors for the headings of a rendered document.

const CONTROL = /[\u0000-\u001f\u007f]/g;
const WHITESPACE_RUN = /\s+/g;
const PUNCTUATION = /[!"#$%&'()*+,./:;<=>?@[\\\]^`{|}~，。、《》？；：‘’“”（）【】！￥…—·]/g;

/** The anchor name of a heading text ("A - B" gives "a---b"; nothing left gives "heading"). */
export function headingSlug(text: string): string {
  const slug = text
    .trim()
    .toLowerCase()
    .replace(CONTROL, "")
    .replace(WHITESPACE_RUN, "-")
    .replace(PUNCTUATION, "");
  return slug === "" ? "heading" : slug;
}

/** Ids of the window's own elements, which no heading may take. */
export const RESERVED_IDS: readonly string[] = ["root", "penlore-print-root"];

// Just enough of the HTML syntax tree.
export interface TreeNode {
  type: string;
  value?: string;
  tagName?: string;
  properties?: Record<string, unknown>;
  children?: TreeNode[];
}

/** Tag names of headings. */
export const HEADING = /^h[1-6]$/;

/** The text of a node and everything inside it. */
export function textOf(node: TreeNode): string {
  if (node.type === "text") return node.value ?? "";
  return (node.children ?? []).map(textOf).join("");
}

function walk(node: TreeNode, visit: (element: TreeNode) => void): void {
  if (node.type === "element") visit(node);
  for (const child of node.children ?? []) walk(child, visit);
}

/** The ids handed out so far in one document, and how often each slug was used. */
export class HeadingIds {
  readonly used = new Set<string>(RESERVED_IDS);
  readonly counts = new Map<string, number>();
}

/**
 * Hands out heading ids in document order: the first heading with a slug gets
 * the slug, later ones the slug with "-1", "-2", ... An id that is already
 * taken (by the window, by an element the renderer named, or by an earlier
 * heading) is skipped, so ids in one document never repeat. A document shown
 * in parts passes the parts in order with one `ids`.
 */
export function assignHeadingIds(tree: TreeNode, ids = new HeadingIds()): void {
  const { used, counts } = ids;
  walk(tree, (el) => {
    const id = el.properties?.id;
    if (typeof id === "string") used.add(id);
  });
  walk(tree, (el) => {
    if (!HEADING.test(el.tagName ?? "") || el.properties?.id != null) return;
    const slug = headingSlug(textOf(el));
    let n = counts.get(slug) ?? 0;
    let id = n === 0 ? slug : `${slug}-${n}`;
    while (used.has(id)) id = `${slug}-${++n}`;
    counts.set(slug, n + 1);
    used.add(id);
    el.properties = { ...el.properties, id };
  });
}
