// The pure rules of the local directories page: which root to show, how
// relative paths move up and join, which names are Markdown, the keyboard's
// steps through a folder, and how an open target from the root view is walked
// to (switch root, enter folder, open file) one change at a time.
import type { EditorDataRoots, EditorDirEntry, EditorRoot } from "../../bridge";
import type { TextKey } from "../../i18n";

export interface RootInfo {
  id: EditorRoot;
  label: TextKey;
}

export const EDITOR_ROOTS: readonly RootInfo[] = [
  { id: "claude", label: "editorHome.claude" },
  { id: "cursor", label: "editorHome.cursor" },
  { id: "codex", label: "editorHome.codex" },
  { id: "anonymous", label: "editorHome.anonymous" },
];

export function isEditorRoot(name: string): name is EditorRoot {
  return EDITOR_ROOTS.some((root) => root.id === name);
}

export function rootExists(roots: EditorDataRoots | null, root: EditorRoot): boolean {
  return roots !== null && roots[`${root}_exists`];
}

export function rootPath(roots: EditorDataRoots | null, root: EditorRoot): string {
  return roots === null ? "" : roots[`${root}_path`];
}

/**
 * The root to show once the roots are known: the first assistant folder that
 * exists when Claude's does not, the drafts when none of the three does, and
 * otherwise the one already shown.
 */
export function fallbackRoot(roots: EditorDataRoots, shown: EditorRoot): EditorRoot {
  if (roots.claude_exists) return shown;
  if (roots.cursor_exists) return "cursor";
  if (roots.codex_exists) return "codex";
  return "anonymous";
}

function trimRel(rel: string): string {
  return rel.replace(/\\/g, "/").replace(/\/+$/, "");
}

/** The folder holding `rel`; "" (the root) for a name at the root or an empty path. */
export function parentFolder(rel: string): string {
  const path = trimRel(rel);
  const slash = path.lastIndexOf("/");
  return slash === -1 ? "" : path.slice(0, slash);
}

/** `name` inside `folder`; the name alone at the root. */
export function joinRel(folder: string, name: string): string {
  const base = trimRel(folder);
  return base === "" ? name : `${base}/${name}`;
}

/** The relative path as the page compares it: '/' separators, no trailing '/'. */
export function normalizeRel(rel: string): string {
  return trimRel(rel);
}

export const EDITOR_MARKDOWN_ENDINGS = [".md", ".mdx", ".mdc"] as const;

/** True when the lower-cased name ends in one of `endings`. */
export function isMarkdownName(name: string, endings: readonly string[] = EDITOR_MARKDOWN_ENDINGS): boolean {
  const lower = name.toLowerCase();
  return endings.some((ending) => lower.endsWith(ending));
}

/** The location line of the list: the folder inside the root, else the root's path, else "~". */
export function locationText(folder: string, rootAbsolute: string): string {
  return folder || rootAbsolute || "~";
}

/** Its tooltip: the root's path, else the folder, else ".". */
export function locationTooltip(folder: string, rootAbsolute: string): string {
  return rootAbsolute || folder || ".";
}

/** The application's own bookkeeping in the drafts folder (the external files page's list), never a draft. */
export const ANONYMOUS_BOOKKEEPING = "external-files-index.json";

/** The entries a listing shows: the drafts folder's top hides the application's own bookkeeping file. */
export function shownEntries(root: EditorRoot, folder: string, entries: EditorDirEntry[]): EditorDirEntry[] {
  if (root !== "anonymous" || folder !== "") return entries;
  return entries.filter((entry) => entry.is_dir || entry.name !== ANONYMOUS_BOOKKEEPING);
}

/** The highlight after a new listing: kept only while an entry still has its path. */
export function keptHighlight(highlighted: string | null, entries: readonly EditorDirEntry[]): string | null {
  return highlighted !== null && entries.some((entry) => entry.rel_path === highlighted) ? highlighted : null;
}

/** What Enter acts on: the highlighted entry, else the open file (as a file entry), else nothing. */
export function enterTarget(
  entries: readonly EditorDirEntry[],
  highlighted: string | null,
  openRel: string | null,
): { rel: string; isDir: boolean } | null {
  if (highlighted !== null) {
    const entry = entries.find((e) => e.rel_path === highlighted);
    return entry ? { rel: entry.rel_path, isDir: entry.is_dir } : null;
  }
  return openRel !== null ? { rel: openRel, isDir: false } : null;
}

export interface EditorOpenTargetInput {
  root: string;
  relPath: string;
}

export interface EditorLocation {
  root: EditorRoot;
  folder: string;
  openRel: string | null;
  /** The open file is still being read. */
  reading: boolean;
}

export type OpenTargetStep =
  | { kind: "none" }
  | { kind: "switch-root"; root: EditorRoot; folder: string }
  | { kind: "enter-folder"; folder: string }
  | { kind: "wait" }
  | { kind: "consumed" }
  | { kind: "open"; rel: string };

/**
 * The next step towards an open target. Each step changes the page, and the
 * page asks again after the change, until the file is open.
 */
export function openTargetStep(target: EditorOpenTargetInput | null, at: EditorLocation): OpenTargetStep {
  if (target === null || !isEditorRoot(target.root)) return { kind: "none" };
  const rel = normalizeRel(target.relPath);
  const folder = parentFolder(rel);
  if (target.root !== at.root) return { kind: "switch-root", root: target.root, folder };
  if (at.folder !== folder) return { kind: "enter-folder", folder };
  if (at.openRel === rel) return at.reading ? { kind: "wait" } : { kind: "consumed" };
  return { kind: "open", rel };
}
