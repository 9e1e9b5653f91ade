import {
  Brain,
  Clipboard,
  Download,
  FilePen,
  FileSymlink,
  LayoutDashboard,
  MessageSquare,
  Search,
  Settings,
  Star,
  StickyNote,
  type LucideIcon,
} from "lucide-react";
import { PAGE_IDS, type NotificationNavigateTarget, type PageId } from "../bridge";
import type { TextKey } from "../i18n";

// The sidebar's entries, top to bottom, and how Ctrl/Cmd with a digit reaches
// the pages. The local directories page has no entry: only an opened file
// leads there. The kept edits page has one only while it holds an edit (or
// is shown): only edits opened again at the start lead there.

export interface NavEntry {
  page: PageId;
  icon: LucideIcon;
  label: TextKey;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { page: "dashboard", icon: LayoutDashboard, label: "nav.dashboard" },
  { page: "search", icon: Search, label: "nav.search" },
  { page: "ai-records", icon: MessageSquare, label: "nav.aiRecords" },
  { page: "notes", icon: StickyNote, label: "nav.notes" },
  { page: "clipboard", icon: Clipboard, label: "nav.clipboard" },
  { page: "favorites", icon: Star, label: "nav.favorites" },
  { page: "imports", icon: Download, label: "nav.imports" },
  { page: "claude-config", icon: Brain, label: "nav.claudeConfig" },
  { page: "external-files", icon: FileSymlink, label: "nav.externalFiles" },
  { page: "kept-edits", icon: FilePen, label: "nav.keptEdits" },
  { page: "settings", icon: Settings, label: "nav.settings" },
];

/** The title of a page: its sidebar label, or the local directories page's own. */
export function pageTitleKey(page: PageId): TextKey {
  return NAV_ENTRIES.find((entry) => entry.page === page)?.label ?? "editorHome.title";
}

/** Ctrl/Cmd+1 … 9: the pages in their usual order, without the three that have no key. */
export const DIGIT_PAGES: readonly PageId[] = PAGE_IDS.filter((page) => page !== "imports" && page !== "editor-home" && page !== "kept-edits");

const PAGE_OF_FOLDER: Partial<Record<string, PageId>> = { "notes/": "notes", "clips/": "clipboard", "imports/": "imports" };

/**
 * The page that shows a repository file, opening it: the AI records page on
 * the conversations or plans tab, the notes, clipboard or imports page, and
 * the search page's reader for any other folder.
 */
export function repositoryPathTarget(path: string): NotificationNavigateTarget {
  const folder = path.slice(0, path.indexOf("/") + 1);
  if (folder === "conversations/") return { page: "ai-records", aiRecordsTab: "conversations", openPath: path };
  if (folder === "plans/") return { page: "ai-records", aiRecordsTab: "plans", openPath: path };
  return { page: PAGE_OF_FOLDER[folder] ?? "search", openPath: path };
}
