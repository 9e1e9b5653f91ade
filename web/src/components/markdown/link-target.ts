import { headingSlug } from "./heading-ids";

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

/**
 * The element an in-document link ("#Intro") points to, looked for inside
 * `container`: by id as written, percent-decoded, or as a heading slug; then
 * the first heading whose text (or its slug) matches.
 */
export function findFragmentTarget(container: ParentNode, href: string): Element | null {
  const fragment = href.startsWith("#") ? href.slice(1) : href;
  if (fragment === "") return null;
  const decoded = decodeFragment(fragment);
  for (const id of [fragment, decoded, headingSlug(decoded)]) {
    const found = byId(container, id);
    if (found) return found;
  }
  const wanted = decoded.trim();
  if (wanted === "") return null;
  const wantedSlug = headingSlug(wanted);
  for (const heading of container.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    const text = (heading.textContent ?? "").trim();
    if (text === wanted || headingSlug(text) === wantedSlug) return heading;
  }
  return null;
}

/** Addresses that leave the window: they go to the system's default handler. */
export function isOpenerAddress(href: string): boolean {
  return /^(https?:\/\/|mailto:|tel:)/i.test(href);
}
