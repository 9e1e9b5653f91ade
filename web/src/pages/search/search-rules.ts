// The search page's tables: the type of an open document by its path, the
// icon of a hit by its source type, what each type of document allows, and
// the state kept in session storage across reloads.
import {
  Clipboard,
  FileText,
  FolderInput,
  MessageSquare,
  Settings,
  StickyNote,
  type LucideIcon,
} from "lucide-react";
import type { SearchResult } from "../../bridge";
import type { IconTone } from "../../components";
import type { TextKey } from "../../i18n";
import { readJson, writeJson } from "../../bridge";
import { stripClipFrontMatter } from "../clipboard/clip-text";

export type DocumentType = "conversation" | "clip" | "plan" | "import" | "config" | "note" | "unknown";

const TYPE_BY_PREFIX: ReadonlyArray<[string, DocumentType]> = [
  ["conversations/", "conversation"],
  ["clips/", "clip"],
  ["plans/", "plan"],
  ["imports/", "import"],
  ["claude-config/", "config"],
  ["cursor-config/", "config"],
  ["notes/", "note"],
];

export function documentTypeOf(path: string): DocumentType {
  return TYPE_BY_PREFIX.find(([prefix]) => path.startsWith(prefix))?.[1] ?? "unknown";
}

export interface HitLook {
  icon: LucideIcon;
  tone: IconTone;
}

const HIT_LOOKS: Record<string, HitLook> = {
  conversation: { icon: MessageSquare, tone: "accent" },
  clip: { icon: Clipboard, tone: "success" },
  plan: { icon: FileText, tone: "warning" },
  config: { icon: Settings, tone: "secondary" },
  import: { icon: FolderInput, tone: "teal" },
};
const OTHER_HIT: HitLook = { icon: StickyNote, tone: "success" };

export function hitLook(sourceType: string): HitLook {
  return Object.hasOwn(HIT_LOOKS, sourceType) ? HIT_LOOKS[sourceType] : OTHER_HIT;
}

export type DeleteCommand = "delete_note" | "delete_clip" | "delete_plan";

export interface DocumentRules {
  editable: boolean;
  copy: boolean;
  delete: { command: DeleteCommand; confirm: TextKey; deleted: TextKey } | null;
}

const READ_ONLY: DocumentRules = { editable: false, copy: false, delete: null };

const RULES: Record<DocumentType, DocumentRules> = {
  note: { editable: true, copy: false, delete: { command: "delete_note", confirm: "notes.deleteConfirm", deleted: "notes.noteDeleted" } },
  clip: { editable: true, copy: true, delete: { command: "delete_clip", confirm: "clipboard.deleteConfirm", deleted: "clipboard.clipDeleted" } },
  import: { editable: true, copy: false, delete: { command: "delete_note", confirm: "imports.deleteConfirm", deleted: "imports.deleted" } },
  conversation: { editable: true, copy: false, delete: { command: "delete_note", confirm: "conversations.deleteConfirm", deleted: "conversations.deleted" } },
  plan: { editable: false, copy: false, delete: { command: "delete_plan", confirm: "plans.deleteConfirm", deleted: "plans.deleted" } },
  config: READ_ONLY,
  unknown: READ_ONLY,
};

export function documentRules(type: DocumentType): DocumentRules {
  return RULES[type];
}

/** The text a document shows: a clip without its front matter, anything else as read. */
export function shownText(raw: string, path: string): string {
  return documentTypeOf(path) === "clip" ? stripClipFrontMatter(raw) : raw;
}

// --- searching

/** Hits shown for one search. */
export const SEARCH_LIMIT = 30;

/** The arguments of `search_all`: one hit more than shown tells that more match, at the cost of one row. */
export function searchArgs(query: string) {
  return { query, typeFilter: null, limit: SEARCH_LIMIT + 1 };
}

export interface SearchHits {
  results: SearchResult[];
  /** More documents match than are shown. */
  more: boolean;
}

/** The hits of an answer to `searchArgs`: the first 30 in the order returned, and whether there were more. */
export function hitsOf(answer: readonly SearchResult[]): SearchHits {
  return { results: answer.slice(0, SEARCH_LIMIT), more: answer.length > SEARCH_LIMIT };
}

export type SearchView = "searching" | "noResults" | "results" | "empty";

/** What the search view shows, by precedence: the running search, no hits, the hits, the empty state. */
export function searchView(state: { searching: boolean; searched: boolean; results: readonly unknown[] }): SearchView {
  if (state.searching) return "searching";
  if (!state.searched) return "empty";
  return state.results.length === 0 ? "noResults" : "results";
}

/**
 * Whether a key goes back from an open hit to the hits: Escape, or
 * Backspace, pressed alone while the hit is read (not edited), and not
 * taken by anything before (a menu, the find bar, a text field: Escape
 * leaves a field first, and Backspace there deletes).
 */
export function isBackKey(
  event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; defaultPrevented: boolean },
  state: { editing: boolean; inField: boolean },
): boolean {
  if (event.defaultPrevented || state.editing || state.inField) return false;
  if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
  return event.key === "Escape" || event.key === "Backspace";
}

/** The hits after the document at `path` was deleted. */
export function withoutHit(results: readonly SearchResult[], path: string): SearchResult[] {
  return results.filter((hit) => hit.file_path !== path);
}


// --- the state kept across reloads of the web view

export const SEARCH_STATE_KEY = "penlore-search-state";

export interface SearchState {
  query: string;
  results: SearchResult[];
  /** More documents matched than the hits (absent in a state stored before it was kept). */
  more: boolean;
  searched: boolean;
  selectedFile: string | null;
}

export const EMPTY_SEARCH_STATE: SearchState = { query: "", results: [], more: false, searched: false, selectedFile: null };

const isText = (value: unknown): value is string => typeof value === "string";

function isSearchResult(value: unknown): value is SearchResult {
  if (typeof value !== "object" || value === null) return false;
  const hit = value as Record<string, unknown>;
  return ["source_type", "title", "file_path", "snippet", "date"].every((key) => isText(hit[key]));
}

type StoredSearchState = Partial<Record<keyof SearchState, unknown>>;

function isStoredState(value: unknown): value is StoredSearchState {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const s = value as StoredSearchState;
  return (
    (s.query === undefined || isText(s.query)) &&
    (s.results === undefined || (Array.isArray(s.results) && s.results.every(isSearchResult))) &&
    (s.searched === undefined || typeof s.searched === "boolean") &&
    (s.more === undefined || typeof s.more === "boolean") &&
    (s.selectedFile === undefined || s.selectedFile === null || isText(s.selectedFile))
  );
}

/** The stored state; anything missing takes its start value, anything malformed counts as nothing stored. */
export function readSearchState(): SearchState {
  const stored = readJson("session", SEARCH_STATE_KEY, isStoredState);
  if (!stored) return EMPTY_SEARCH_STATE;
  return {
    query: (stored.query as string | undefined) ?? "",
    results: (stored.results as SearchResult[] | undefined) ?? [],
    more: (stored.more as boolean | undefined) ?? false,
    searched: (stored.searched as boolean | undefined) ?? false,
    selectedFile: (stored.selectedFile as string | null | undefined) || null,
  };
}

export function writeSearchState(state: SearchState): void {
  writeJson("session", SEARCH_STATE_KEY, state);
}
