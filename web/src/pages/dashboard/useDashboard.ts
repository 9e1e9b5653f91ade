import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, type PageId, type RecentItem, type Stats } from "../../bridge";
import { useCopyFeedback, useFilesChangedRefresh } from "../../components";
import { useI18n } from "../../i18n";
import { useAppStore, useSyncStore } from "../../stores";
import {
  categoryTarget,
  cliCardDismissed,
  createDeferredLoads,
  createThrottledRuns,
  dismissCliCard,
  FILES_CHANGED_RELOAD_INTERVAL_MS,
  FILES_CHANGED_SETTLE_MS,
  readDashboardCache,
  reviewPreview,
  writeDashboardCache,
} from "./dashboard-rules";

const WATCHED_FOLDERS = ["conversations", "notes", "clips", "plans"];


/**
 * The dashboard's model: the counters and recent activity (shown from the
 * session's cache at once, then read again), the item to revisit, the
 * application's statuses, and the reloads on showing, syncs and changes.
 * While the window sits hidden in the tray, loads wait for it to be shown;
 * changes of the note folders reload it at most once per few seconds.
 */
export function useDashboard(active: boolean, onNavigate: (page: PageId) => void) {
  const t = useI18n((s) => s.t);
  const [cached] = useState(readDashboardCache);
  const [stats, setStats] = useState<Stats | null>(cached?.stats ?? null);
  const [recent, setRecent] = useState<RecentItem[]>(cached?.recent ?? []);
  const [error, setError] = useState("");
  const [review, setReview] = useState<RecentItem | null>(null);
  const [preview, setPreview] = useState("");
  const [cliDismissed, setCliDismissed] = useState(cliCardDismissed);
  // The reloads for changes of the note folders, throttled.
  const [filesLoads] = useState(() =>
    createThrottledRuns(() => loads.request(), FILES_CHANGED_RELOAD_INTERVAL_MS, FILES_CHANGED_SETTLE_MS),
  );

  const clipboardStatus = useAppStore((s) => s.clipboardStatus);
  const editorConfigured = useAppStore((s) => s.claudeEnabled || s.cursorEnabled);
  const cliStatus = useAppStore((s) => s.cliStatus);
  const gitStatus = useSyncStore((s) => s.gitStatus);
  const syncEnded = useSyncStore((s) => s.isSuccess || s.isFailed);
  const lastSyncFailed = useSyncStore((s) => s.isFailed);
  const copy = useCopyFeedback({ successMessage: t("dashboard.cliCardCommandCopied"), failure: "common.errorToast" });

  const loadReview = useCallback(async () => {
    try {
      const item = await invoke("get_review_item");
      setReview(item);
      if (item) setPreview(reviewPreview(await invoke("read_file", { filePath: item.path })));
    } catch {
      // The card keeps what it showed.
    }
  }, []);

  const loadNow = useCallback(async () => {
    filesLoads.ran();
    try {
      const [nextStats, nextRecent] = await Promise.all([invoke("get_stats"), invoke("get_recent_activity").catch(() => [] as RecentItem[])]);
      setStats(nextStats);
      setRecent(nextRecent);
      setError("");
      writeDashboardCache({ stats: nextStats, recent: nextRecent });
      void loadReview();
    } catch (e) {
      setError(errorText(e));
    }
  }, [loadReview]);

  // While the window sits hidden in the tray, loads wait for it to be shown.
  const latestLoad = useRef(loadNow);
  latestLoad.current = loadNow;
  const [loads] = useState(() =>
    createDeferredLoads(() => void latestLoad.current(), () => document.visibilityState === "hidden"),
  );
  const load = loads.request;
  useEffect(() => {
    const onVisible = () => {
      if (document.visibilityState === "visible") loads.shown();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => document.removeEventListener("visibilitychange", onVisible);
  }, []);

  const refreshGitStatus = useSyncStore((s) => s.refreshGitStatus);
  // The integrations may have changed outside the window (the command-line
  // tool, a hand edit): the checklist reads them again with the rest.
  const refreshIntegrationStatus = useAppStore((s) => s.refreshIntegrationStatus);
  const created = useRef(false);
  useEffect(() => {
    if (active) {
      load();
      void refreshGitStatus();
      void refreshIntegrationStatus();
    } else if (!created.current) {
      load();
    }
    created.current = true;
  }, [active]);

  // A sync that ends while the page is shown (most follow a save, whose
  // change reloads the page the same way).
  const wasEnded = useRef(syncEnded);
  useEffect(() => {
    if (active && syncEnded && !wasEnded.current) filesLoads.request();
    wasEnded.current = syncEnded;
  }, [syncEnded]);

  useFilesChangedRefresh(WATCHED_FOLDERS, filesLoads.request, { active });
  useEffect(() => {
    if (!active) filesLoads.cancel();
    return filesLoads.cancel;
  }, [active]);

  const refresh = () => {
    load();
    void refreshGitStatus();
    void refreshIntegrationStatus();
  };

  /** Shows the category's page on its tab; with a path, that page opens the file. */
  const showCategory = (category: string, path: string | null = null) => {
    const target = categoryTarget(category);
    const app = useAppStore.getState();
    if (target.notesTab) app.setNotesTab(target.notesTab);
    if (target.aiRecordsTab) app.setAiRecordsTab(target.aiRecordsTab);
    if (path) app.setPendingOpenPath(path);
    onNavigate(target.page);
  };
  const openItem = (item: RecentItem) => showCategory(item.category, item.path);

  return {
    stats,
    recent,
    error,
    review,
    preview,
    cliDismissed,
    /** The CLI card goes away for good. */
    dismissCli: () => {
      dismissCliCard();
      setCliDismissed(true);
    },
    clipboardStatus,
    editorConfigured,
    cliStatus,
    gitStatus,
    lastSyncFailed,
    copy,
    refresh,
    loadReview,
    showCategory,
    openItem,
  };
}
