import { BookOpen, Brain, FileText, ScrollText, Wrench, type LucideIcon } from "lucide-react";
import type { NoteEntry } from "../../bridge";
import type { TextKey } from "../../i18n";

// The AI configuration page's groups of files: which folders each tab lists
// and how their listings are merged, filtered and sorted.

export type AiConfigSource = "claude" | "cursor";

export interface AiConfigTab {
  id: string;
  label: TextKey;
  folder: string;
  icon: LucideIcon;
}

export const AI_CONFIG_TABS: Record<AiConfigSource, readonly AiConfigTab[]> = {
  claude: [
    { id: "memory", label: "claudeConfig.memory", folder: "claude-config/memory", icon: Brain },
    { id: "knowledge", label: "claudeConfig.knowledge", folder: "claude-config/root-docs", icon: BookOpen },
    { id: "skills", label: "claudeConfig.skills", folder: "claude-config/skills", icon: Wrench },
    { id: "config", label: "claudeConfig.config", folder: "claude-config", icon: FileText },
  ],
  cursor: [
    { id: "rules", label: "claudeConfig.rules", folder: "cursor-config/rules", icon: ScrollText },
    { id: "knowledge", label: "claudeConfig.knowledge", folder: "cursor-config/root-docs", icon: BookOpen },
    { id: "skills", label: "claudeConfig.skills", folder: "cursor-config/skills", icon: Wrench },
    { id: "config", label: "claudeConfig.config", folder: "cursor-config", icon: FileText },
  ],
};

export const FIRST_TAB: Record<AiConfigSource, string> = { claude: "memory", cursor: "rules" };

const BASE: Record<AiConfigSource, string> = { claude: "claude-config", cursor: "cursor-config" };

// What the config tab leaves to the other tabs.
const CONFIG_EXCLUDED: Record<AiConfigSource, readonly string[]> = {
  claude: ["claude-config/memory/", "claude-config/root-docs/", "claude-config/skills/", "claude-config/projects/"],
  cursor: ["cursor-config/root-docs/", "cursor-config/rules/", "cursor-config/skills/"],
};

export interface TabListing {
  /** The folders to list, at the same time. */
  folders: string[];
  /** The tab's files from the listings, in the order of `folders`. */
  combine: (listings: NoteEntry[][]) => NoteEntry[];
}

function newestFirst(entries: NoteEntry[]): NoteEntry[] {
  return [...entries].sort((a, b) => (b.modifiedTs ?? 0) - (a.modifiedTs ?? 0));
}

/** The first listing plus the project files that `keep` takes, newest first. */
function withProjectFiles(keep: (path: string) => boolean) {
  return ([own = [], projects = []]: NoteEntry[][]) => newestFirst([...own, ...projects.filter((e) => keep(e.path) && e.path.endsWith(".md"))]);
}

/** How a tab is listed; null for a tab the source does not have. */
export function tabListing(source: AiConfigSource, tabId: string): TabListing | null {
  const tab = AI_CONFIG_TABS[source].find((t) => t.id === tabId);
  if (!tab) return null;
  const base = BASE[source];
  if (source === "claude" && tabId === "memory") {
    return { folders: [tab.folder, "claude-config/projects"], combine: withProjectFiles((p) => p.includes("/memory/")) };
  }
  if (tabId === "knowledge") {
    return {
      folders: [`${base}/root-docs`, `${base}/projects`],
      combine: withProjectFiles((p) => ["/docs/", "/references/", "/specs/"].some((part) => p.includes(part))),
    };
  }
  if (tabId === "config") {
    const excluded = CONFIG_EXCLUDED[source];
    return { folders: [tab.folder], combine: ([all = []]) => all.filter((e) => !excluded.some((part) => e.path.includes(part))) };
  }
  return { folders: [tab.folder], combine: ([all = []]) => all };
}

/** The tab shown after choosing `source` (its first) or a tab of the shown source. */
export function chooseTab(shown: { source: AiConfigSource; tab: string }, choice: { source: AiConfigSource } | { tab: string }) {
  if ("source" in choice) return { source: choice.source, tab: FIRST_TAB[choice.source] };
  return { source: shown.source, tab: choice.tab };
}

/** The files of a tab, its folders listed at the same time; null for a tab the source does not have. */
export async function loadTabFiles(
  listFiles: (folder: string) => Promise<NoteEntry[]>,
  source: AiConfigSource,
  tabId: string,
): Promise<NoteEntry[] | null> {
  const listing = tabListing(source, tabId);
  if (!listing) return null;
  return listing.combine(await Promise.all(listing.folders.map(listFiles)));
}
