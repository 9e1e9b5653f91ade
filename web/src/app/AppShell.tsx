import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { memo, Suspense, useCallback, useEffect, useRef, useState, type ComponentType } from "react";
import { useStore } from "zustand";
import { invoke, type PageId } from "../bridge";
import { DropZoneOverlay, Icon, LoadingState, PageForwardProvider } from "../components";
import { leavePageToasts } from "../components/toast";
import { useI18n, useRerenderWhile } from "../i18n";
import type { PagePropsMap } from "../pages/page-types";
import { PAGES, SetupWizardPage, type PageRegistry } from "../pages/registry";
import { useShortcuts } from "../shortcuts";
import { listenToSyncConflicts, syncProgressText, useAppStore, useSyncStore, WAIT_STEP_SECONDS } from "../stores";
import { onSyncLogRequest, requestSyncLog } from "../stores/sync-log-request";
import { followRepositoryStatus, subscribeRootEvents } from "./root-events";
import { createRootStore, type RootStore } from "./root-state";
import { repositoryPathTarget } from "./navigation";
import { Sidebar } from "./Sidebar";
import { offerKeptEdits } from "./unsaved-edits";
import { SyncConflictNotice } from "./SyncConflictNotice";
import { SyncFailureNotice } from "./SyncFailureNotice";
import { UnkeptEditsNotice } from "./UnkeptEditsNotice";

// The main window's root view: the sidebar column, the setup wizard or the
// pages, and the file-drop overlay.

// Survives a development double mount and "Try again": asked once per page load.
let keptEditsOffered = false;

export interface AppShellProps {
  /** The page components by id (the registry; tests give stand-ins). */
  pages?: PageRegistry;
}

export function AppShell({ pages = PAGES }: AppShellProps) {
  const [store] = useState(createRootStore);
  const state = useStore(store);
  const shortcuts = useShortcuts();
  const shortcutsRef = useRef(shortcuts);
  shortcutsRef.current = shortcuts;

  useEffect(() => followRepositoryStatus(store), [store]);
  useEffect(() => subscribeRootEvents(store, document.getElementById("root")), [store]);
  useEffect(() => listenToSyncConflicts(), []);
  // Synchronously with the move, so that a toast the moving action showed stays.
  useEffect(
    () =>
      store.subscribe((now, before) => {
        if (now.currentPage !== before.currentPage) leavePageToasts();
      }),
    [store],
  );
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => store.getState().handleKey(event, shortcutsRef.current);
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [store]);
  // Once per page load, with the repository there: the edits an earlier run
  // kept are offered back, and this run's are kept from then on.
  useEffect(() => {
    if (state.initialized !== true || keptEditsOffered) return;
    keptEditsOffered = true;
    void offerKeptEdits(() => store.getState().showPage("kept-edits"));
  }, [state.initialized]);
  useEffect(() => {
    document.addEventListener("click", openWebLinksOutside);
    return () => document.removeEventListener("click", openWebLinksOutside);
  }, []);

  const gated = state.initialized === false || state.setupHeld;
  // The sync's lasting failure goes with the sidebar's sync button: without
  // the sidebar a toast tells it (notifications.ts).
  const sidebarCollapsed = useAppStore((s) => s.sidebarCollapsed);
  const showWizard = gated && state.currentPage !== "settings";

  return (
    <div className="plx-app-shell">
      {gated ? null : <SidebarColumn store={store} />}
      <div className="plx-app-body">
        <main className="plx-app-main" onClickCapture={state.clearSidebarFocus}>
          {showWizard ? (
            <Suspense fallback={<PageLoading />}>
              <SetupWizardPage onComplete={state.completeSetup} onHold={state.holdSetup} />
            </Suspense>
          ) : (
            state.mounted.map((page) => (
              <PageMount
                key={page}
                page={page}
                component={pages[page]}
                isCurrent={page === state.currentPage}
                onShow={state.showPage}
                {...pageProps(state, page)}
              />
            ))
          )}
        </main>
        {/* The notices that stand take room of their own below the pages: none covers a control. */}
        <div className="plx-app-notices">
          {gated || sidebarCollapsed ? null : <SyncFailureNotice onOpenSyncLog={requestSyncLog} />}
          <UnkeptEditsNotice />
          {gated ? null : <SyncConflictNotice onOpen={(path) => state.navigateToTarget(repositoryPathTarget(path))} />}
        </div>
      </div>
      <DropZoneOverlay onOpenDroppedFiles={state.openDroppedFiles} onNavigateAfterImport={state.showImported} />
    </div>
  );
}

function SidebarColumn({ store }: { store: RootStore }) {
  const t = useI18n((s) => s.t);
  const currentPage = useStore(store, (s) => s.currentPage);
  const focused = useStore(store, (s) => s.sidebarFocused);
  const showPage = useStore(store, (s) => s.showPage);
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleCollapsed = useAppStore((s) => s.toggleSidebarCollapsed);
  const syncing = useSyncStore((s) => s.isSyncing);
  const syncMsg = useSyncStore((s) => s.message);
  const progress = useSyncStore((s) => s.progress);
  // The time waited for the remote counts up while it holds the push, in
  // steps that repaint the window seldom.
  useRerenderWhile(progress?.sentAt != null, WAIT_STEP_SECONDS * 1000);
  const syncProgress = progress ? syncProgressText(progress, t, Date.now()) : "";
  const syncFailed = useSyncStore((s) => s.isFailed);
  const onSync = useSyncStore((s) => s.triggerSync);
  // "Open Sync Log" of a failure anywhere in the window shows the settings page,
  // whose sync log row takes the request.
  useEffect(() => onSyncLogRequest(() => showPage("settings")), [showPage]);
  const toggleLabel = t(collapsed ? "common.expandNavigation" : "common.collapseNavigation");

  return (
    <div className="plx-app-sidebar-shell" data-collapsed={collapsed ? "true" : "false"}>
      {collapsed ? null : (
        <Sidebar
          currentPage={currentPage}
          onNavigate={showPage}
          focused={focused}
          syncing={syncing}
          syncMsg={syncMsg}
          syncProgress={syncProgress}
          syncFailed={syncFailed}
          onSync={() => void onSync()}
        />
      )}
      <button
        type="button"
        className="plx-layout-boundary-toggle plx-app-sidebar-toggle"
        title={toggleLabel}
        aria-label={toggleLabel}
        onClick={toggleCollapsed}
      >
        <Icon icon={collapsed ? PanelLeftOpen : PanelLeftClose} size="xs" />
      </button>
    </div>
  );
}

type RootView = ReturnType<RootStore["getState"]>;

// What the root view hands each page (the settings page has no `active` flag).
function pageProps<P extends PageId>(state: RootView, page: P): PagePropsMap[P] {
  const active = state.currentPage === page;
  const shared = { active, onFocusSidebar: state.focusSidebar, enterTrigger: state.enterTrigger };
  const all: PagePropsMap = {
    dashboard: { active, onNavigate: state.showPage },
    search: {
      active,
      focusTrigger: state.focusTrigger,
      openFilePath: state.searchOpenPath,
      onFileOpened: state.searchFileOpened,
    },
    "ai-records": shared,
    notes: { ...shared, focusTrigger: state.focusTrigger },
    clipboard: { ...shared, onNavigate: state.showPage },
    favorites: { active },
    imports: shared,
    "claude-config": shared,
    "editor-home": { active, openTarget: state.editorTarget, onOpenTargetConsumed: state.openTargetConsumed },
    "external-files": {
      active,
      openTarget: state.externalTarget,
      onOpenTargetConsumed: state.openTargetConsumed,
      onImportResult: state.showImported,
    },
    "kept-edits": { active },
    settings: { onNavigate: state.showPage },
  };
  return all[page];
}

// A visited page in its wrapper; only the current one is shown. Memoised so
// that a change meant for one page does not render the others again.
const PageMount = memo(function PageMount<P extends PageId>({
  page,
  component,
  isCurrent,
  onShow,
  ...props
}: { page: P; component: PageRegistry[PageId]; isCurrent: boolean; onShow: (page: PageId) => void } & PagePropsMap[P]) {
  const Page = component as ComponentType<PagePropsMap[P]>;
  const mount = useRef<HTMLDivElement>(null);
  const bringForward = useCallback(() => onShow(page), [onShow, page]);
  // A page that goes out of sight gives up the keyboard focus: keys typed
  // next must not reach a hidden field (the notes composer after Ctrl+1).
  useEffect(() => {
    const focused = document.activeElement;
    if (!isCurrent && focused instanceof HTMLElement && mount.current?.contains(focused)) focused.blur();
  }, [isCurrent]);
  return (
    <div ref={mount} className="plx-app-page-mount" data-active={isCurrent ? "true" : "false"} data-page-id={page}>
      <PageForwardProvider value={bringForward}>
        <Suspense fallback={<PageLoading />}>
          <Page {...(props as unknown as PagePropsMap[P])} />
        </Suspense>
      </PageForwardProvider>
    </div>
  );
});

// A page whose code is still being loaded: what a list shows while it loads.
function PageLoading() {
  const t = useI18n((s) => s.t);
  return <LoadingState compact text={t("common.loading")} />;
}

// Web addresses open in the default browser; a click that a view already
// handled (the document reader opens its own links) is left alone.
function openWebLinksOutside(event: MouseEvent): void {
  if (event.defaultPrevented || !(event.target instanceof Element)) return;
  const href = event.target.closest("a")?.getAttribute("href") ?? "";
  if (!href.startsWith("http://") && !href.startsWith("https://")) return;
  event.preventDefault();
  invoke("plugin:opener|open_url", { url: href }).catch((error) => console.error("open_url failed:", error));
}
