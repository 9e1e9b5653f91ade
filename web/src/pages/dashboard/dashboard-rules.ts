import { Activity, BookOpen, Clipboard, FileText, Lightbulb, MessageSquare, type LucideIcon } from "lucide-react";
import type { AiRecordsTab, CliStatus, PageId, RecentItem, Stats, SyncStatus } from "../../bridge";
import type { IconTone } from "../../components";
import type { TextKey } from "../../i18n";
import type { NotesTab } from "../../stores";
import { readFlag, readJson, writeFlag, writeJson } from "../../bridge/storage";

// What the dashboard derives from the repository's answers: where a category
// leads, the sync line, sizes, the commit's web page and the stored cache.

export interface CategoryTarget {
  icon: LucideIcon;
  tone: IconTone;
  page: PageId;
  notesTab?: NotesTab;
  aiRecordsTab?: AiRecordsTab;
}

const CATEGORY_TARGETS: Record<string, CategoryTarget> = {
  conversation: { icon: MessageSquare, tone: "accent", page: "ai-records", aiRecordsTab: "conversations" },
  manual: { icon: BookOpen, tone: "warning", page: "notes", notesTab: "manual" },
  scratch: { icon: FileText, tone: "purple", page: "notes", notesTab: "scratch" },
  clip: { icon: Clipboard, tone: "pink", page: "clipboard" },
  plan: { icon: Lightbulb, tone: "warning", page: "ai-records", aiRecordsTab: "plans" },
};

/** The target of a category; an unknown one is treated as a scratch note. */
export function categoryTarget(category: string): CategoryTarget {
  return Object.hasOwn(CATEGORY_TARGETS, category) ? CATEGORY_TARGETS[category] : CATEGORY_TARGETS.scratch;
}

/** The five counters in their order, each with the category it leads to. */
export const STAT_CARDS: readonly { label: TextKey; field: keyof Stats; category: string }[] = [
  { label: "dashboard.conversations", field: "conversations", category: "conversation" },
  { label: "dashboard.manuals", field: "manuals", category: "manual" },
  { label: "dashboard.scratchNotes", field: "scratch_notes", category: "scratch" },
  { label: "dashboard.clips", field: "clips", category: "clip" },
  { label: "dashboard.plans", field: "plans", category: "plan" },
];

export function countSum(stats: Stats): number {
  return STAT_CARDS.reduce((sum, card) => sum + (Number(stats[card.field]) || 0), 0);
}

export const ACTIVITY_ICON = Activity;

export type SyncTone = "warning" | "danger" | "success";

/**
 * The sync line from the commits ahead and behind; a last sync that failed
 * (a refusal, say, which leaves the counts as they were) is told instead,
 * as the sync button and its notice tell it.
 */
export function syncStatusLook(
  status: Pick<SyncStatus, "unpushed" | "behind">,
  t: (key: TextKey, ...args: (string | number)[]) => string,
  lastSyncFailed = false,
): { text: string; tone: SyncTone } {
  const { unpushed, behind } = status;
  if (lastSyncFailed) return { text: t("dashboard.notSynced"), tone: "danger" };
  if (behind > 0 && unpushed > 0) return { text: t("dashboard.diverged", unpushed, behind), tone: "warning" };
  if (behind > 0) return { text: t("dashboard.behind", behind), tone: "danger" };
  if (unpushed > 0) return { text: `${unpushed} ${t("dashboard.unpushed")}`, tone: "warning" };
  return { text: t("dashboard.synced"), tone: "success" };
}

/** "512.0 KB", "1.5 MB": the unit is chosen before the value is rounded. */
export function formatSizeKb(kb: number): string {
  return kb >= 1024 ? `${(kb / 1024).toFixed(1)} MB` : `${kb.toFixed(1)} KB`;
}

const GIT_SUFFIX = /\.git$/i;

function hostAndPathOf(remote: string): { host: string; path: string } | null {
  const scp = /^git@([^:]+):(.+)$/.exec(remote);
  if (scp) return { host: scp[1].toLowerCase(), path: scp[2].replace(GIT_SUFFIX, "").replace(/\\/g, "/") };
  let url: URL;
  try {
    url = new URL(remote);
  } catch {
    return null;
  }
  if (!remote.startsWith("ssh://") && !url.protocol.startsWith("http")) return null;
  return { host: url.hostname.toLowerCase(), path: url.pathname.replace(/^\/+/, "").replace(GIT_SUFFIX, "") };
}

/** The web page of a commit on the remote's host, or null when the remote names none. */
export function commitPageUrl(remote: string, commitId: string): string | null {
  const trimmed = remote.trim();
  const id = commitId.trim().split(/\s+/)[0] ?? "";
  if (trimmed === "" || id === "" || id === "—") return null;
  const parts = hostAndPathOf(trimmed);
  if (!parts || parts.host === "" || parts.path === "") return null;
  const base = `https://${parts.host}/${parts.path}`;
  if (parts.host.includes("gitlab")) return `${base}/-/commit/${id}`;
  if (parts.host.includes("bitbucket.org")) return `${base}/commits/${id}`;
  return `${base}/commit/${id}`;
}

/** The first 200 characters of a document without its leading front-matter block. */
export function reviewPreview(text: string): string {
  let body = text;
  if (body.startsWith("---")) {
    const end = body.indexOf("---", 3);
    if (end >= 0) body = body.slice(end + 3);
  }
  return body.trim().slice(0, 200);
}

// --- stored state

export const DASHBOARD_CACHE_KEY = "penlore-dashboard-cache";
export const CLI_CARD_DISMISSED_KEY = "penlore-dashboard-cli-card-dismissed";

export interface DashboardCache {
  stats: Stats;
  recent: RecentItem[];
}

const STAT_FIELDS: readonly (keyof Stats)[] = ["conversations", "manuals", "scratch_notes", "clips", "plans", "tracked_files", "total_size_kb", "repository_size_kb"];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isStats(value: unknown): value is Stats {
  return isRecord(value) && STAT_FIELDS.every((f) => value[f] === undefined || typeof value[f] === "number") &&
    STAT_CARDS.every((c) => typeof value[c.field] === "number");
}

function isRecentItem(value: unknown): value is RecentItem {
  return isRecord(value) && ["name", "path", "category", "modified"].every((f) => typeof value[f] === "string");
}

function isDashboardCache(value: unknown): value is DashboardCache {
  return isRecord(value) && isStats(value.stats) && Array.isArray(value.recent) && value.recent.every(isRecentItem);
}

/** The last successful load of this session; anything of another shape counts as absent. */
export function readDashboardCache(): DashboardCache | null {
  return readJson("session", DASHBOARD_CACHE_KEY, isDashboardCache);
}

export function writeDashboardCache(cache: DashboardCache): void {
  writeJson("session", DASHBOARD_CACHE_KEY, cache);
}

export function cliCardDismissed(): boolean {
  return readFlag("local", CLI_CARD_DISMISSED_KEY);
}

export function dismissCliCard(): void {
  writeFlag("local", CLI_CARD_DISMISSED_KEY, true);
}

/**
 * The CLI card shows until dismissed while the tool is unknown, missing or
 * older than recommended, and only when this build knows the install
 * command: without one the card would offer nothing to do (the settings
 * page's CLI row says how to get the tool instead).
 */
export function cliCardShown(dismissed: boolean, status: CliStatus | null, installCommand: string | null): boolean {
  if (dismissed || installCommand === null) return false;
  return status === null || !status.installed || !status.version_matches;
}

export function cliCardBadge(status: CliStatus | null, t: (key: TextKey, ...args: (string | number)[]) => string): string {
  if (status === null) return t("dashboard.cliCardChecking");
  if (!status.installed) return t("dashboard.cliCardNotInstalled");
  return t("dashboard.cliCardUpgrade", status.version || "?", status.recommended_version);
}

export interface DeferredLoads {
  /** Loads now, or once the window is shown again while it is hidden. */
  request: () => void;
  /** The window is shown: the load asked for while hidden runs (once). */
  shown: () => void;
}

/** Loads that wait while `hidden` says the window sits in the tray; any number asked for then give one. */
export function createDeferredLoads(load: () => void, hidden: () => boolean): DeferredLoads {
  let waiting = false;
  return {
    request: () => {
      if (hidden()) waiting = true;
      else load();
    },
    shown: () => {
      if (!waiting) return;
      waiting = false;
      load();
    },
  };
}

/**
 * How often, at most, changes of the note folders (and the ends of the syncs
 * that follow them) reload the dashboard while it is shown: saving a note
 * every few seconds costs one refresh, not one per save.
 */
export const FILES_CHANGED_RELOAD_INTERVAL_MS = 3000;
/**
 * How long a reload for a change waits after it was asked for: the
 * keystrokes that follow a save, and the commit the save started, go first.
 */
export const FILES_CHANGED_SETTLE_MS = 1000;

export interface ThrottledRuns {
  /**
   * Runs once the settle time is over and the last run is at least the
   * interval ago; requests meanwhile are part of that run.
   */
  request: () => void;
  /** A run happened otherwise (activation, end of a sync, the refresh button). */
  ran: () => void;
  /** Drops a run waiting for the end of the interval. */
  cancel: () => void;
}

export interface ThrottleClock {
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

const REAL_CLOCK: ThrottleClock = {
  now: () => Date.now(),
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Runs of `run` `settleMs` after a request at the earliest and at most once
 * per `intervalMs`; requests meanwhile give one run.
 */
export function createThrottledRuns(
  run: () => void,
  intervalMs: number,
  settleMs = 0,
  clock: ThrottleClock = REAL_CLOCK,
): ThrottledRuns {
  let last = Number.NEGATIVE_INFINITY;
  let timer: unknown = null;
  const runNow = () => {
    timer = null;
    last = clock.now();
    run();
  };
  return {
    request: () => {
      if (timer !== null) return;
      const wait = Math.max(last + intervalMs - clock.now(), settleMs);
      if (wait <= 0) runNow();
      else timer = clock.setTimer(runNow, wait);
    },
    ran: () => {
      last = clock.now();
    },
    cancel: () => {
      if (timer !== null) clock.clearTimer(timer);
      timer = null;
    },
  };
}
