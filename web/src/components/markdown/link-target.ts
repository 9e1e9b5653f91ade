import { HEADING, headingSlug, textOf, type TreeNode } from "./heading-ids";

function decodeFragment(fragment: string): string {
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}

function byId(container: ParentNode, id: string): Element | null {
  return container.querySelector(`[id="${CSS.escape(id)}"]`);
}

interface Fragment {
  /** Ids that the link names, in the order they are tried. */
  ids: string[];
  /** Whether a heading's text names the link's target. */
  namesHeading: (text: string) => boolean;
}

function fragmentOf(href: string): Fragment | null {
  const fragment = href.startsWith("#") ? href.slice(1) : href;
  if (fragment === "") return null;
  const decoded = decodeFragment(fragment);
  const wanted = decoded.trim();
  const wantedSlug = headingSlug(wanted);
  return {
    ids: [fragment, decoded, headingSlug(decoded)],
    namesHeading: (text) => wanted !== "" && (text.trim() === wanted || headingSlug(text.trim()) === wantedSlug),
  };
}

/**
 * The element an in-document link ("#Intro") points to, looked for inside
 * `container`: by id as written, percent-decoded, or as a heading slug; then
 * the first heading whose text (or its slug) matches.
 */
export function findFragmentTarget(container: ParentNode, href: string): Element | null {
  const fragment = fragmentOf(href);
  if (!fragment) return null;
  for (const id of fragment.ids) {
    const found = byId(container, id);
    if (found) return found;
  }
  for (const heading of container.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    if (fragment.namesHeading(heading.textContent ?? "")) return heading;
  }
  return null;
}

/** Whether the element tree of a part not yet drawn holds the target of an in-document link. */
export function treeHoldsFragmentTarget(tree: TreeNode, href: string): boolean {
  const fragment = fragmentOf(href);
  if (!fragment) return false;
  const visit = (node: TreeNode): boolean => {
    if (node.type === "element") {
      const id = node.properties?.id;
      if (typeof id === "string" && fragment.ids.includes(id)) return true;
      if (HEADING.test(node.tagName ?? "") && fragment.namesHeading(textOf(node))) return true;
    }
    return (node.children ?? []).some(visit);
  };
  return visit(tree);
}

/** Addresses that leave the window: they go to the system's default handler. */
export function isOpenerAddress(href: string): boolean {
  return /^(https?:\/\/|mailto:|tel:)/i.test(href);
}
