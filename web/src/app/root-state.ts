import { createStore, type StoreApi } from "zustand/vanilla";
import { errorText, invoke, PAGE_IDS, type ImportResult, type NotificationNavigateTarget, type PageId } from "../bridge";
import { askDiscardEdits, importedDocumentPath } from "../components";
import { desktopText, t } from "../i18n";
import { isEditableTarget, isShortcutFromField, matchesAccelerator, type UiShortcuts } from "../shortcuts";
import { useAppStore, useKeptEditsStore, useSyncStore } from "../stores";
import type { EditorOpenTarget, ExternalOpenRequest } from "../pages/page-types";
import { DIGIT_PAGES } from "./navigation";
import { notifyDesktop } from "./notifications";

// The root view's state: which page is current and which were visited, the
// setup gate, the counters that tell pages to take the focus, and the files
// handed to one page by another or from outside. One store per root view, so
// that a reload or "Try again" starts afresh.

export interface RootState {
  currentPage: PageId;
  /** Pages visited so far, in visiting order; a page never leaves the set. */
  mounted: PageId[];
  /** Null until the first repository status has answered. */
  initialized: boolean | null;
  /**
   * The wizard has run a setup and shows its outcome: it stays until it is
   * left, although the repository it made turns the status to initialized.
   */
  setupHeld: boolean;
  focusTrigger: number;
  sidebarFocused: boolean;
  enterTrigger: number;
  /** A repository path for the search page to open. */
  searchOpenPath: string | null;
  editorTarget: EditorOpenTarget | null;
  /** The oldest external file not yet taken by its page. */
  externalTarget: ExternalOpenRequest | null;
  /** External files handed over after it, in order; each follows when the one before is taken. */
  externalWaiting: ExternalOpenRequest[];
  /** A path from outside held while the repository is not set up. */
  queuedPath: string | null;
}

export interface RootActions {
  /** Makes `page` current unless it is; clears the sidebar focus marker. */
  showPage: (page: PageId) => void;
  /** Makes `page` current unless it is; the sidebar focus marker stays. */
  switchPage: (page: PageId) => void;
  /** Makes `page` current even if it is, and asks it for the focus. */
  focusPage: (page: PageId) => void;
  focusSidebar: () => void;
  clearSidebarFocus: () => void;
  /**
   * The window's key-down: sidebar focus, the two page shortcuts and
   * Ctrl/Cmd+digit (these also from a text field), Escape out of a field.
   */
  handleKey: (event: KeyboardEvent, shortcuts: UiShortcuts) => void;
  setInitialized: (initialized: boolean) => void;
  /** The wizard has started a setup (true), or is gone without entering the pages (false). */
  holdSetup: (held: boolean) => void;
  /** The setup wizard is done (it has run the first remote sync itself): the pages return. */
  completeSetup: () => void;
  /** A path from `system-open-file`, `quick-paste-open-file` or `app_ready`. */
  receiveExternalPath: (payload: unknown) => void;
  openExternalPath: (path: string) => Promise<boolean>;
  navigateToTarget: (target: NotificationNavigateTarget) => void;
  /** Paths dropped on the window, to open in place: one file only. */
  openDroppedFiles: (paths: string[]) => Promise<boolean>;
  /** After an import: the imports page opens the first imported file. */
  showImported: (result: ImportResult) => void;
  searchFileOpened: () => void;
  openTargetConsumed: () => void;
}

export type RootStore = StoreApi<RootState & RootActions>;

const AI_RECORDS_FOLDERS = ["conversations", "plans"] as const;
const PAGES_OF_SYNC_FOLDERS: readonly string[] = ["notes", "clipboard", "imports"];

// What a setup changed, read again once it is done: the remote, the
// integrations it installed and the settings it wrote. The statuses read at
// start came before the setup; the dashboard's checklist and the settings
// page show these at once.
function readSetupOutcome(): void {
  const app = useAppStore.getState();
  void useSyncStore.getState().refreshGitStatus();
  void app.refreshIntegrationStatus();
  void app.refreshSettings();
  void app.refreshClipboardStatus();
}

function notifyFailure(body: string): void {
  void notifyDesktop("Penlore", body, { failure: true });
}

export function createRootStore(): RootStore {
  let lastRequestId = 0;

  return createStore<RootState & RootActions>()((set, get) => {
    const makeCurrent = (page: PageId, extra: Partial<RootState> = {}) => {
      const { mounted } = get();
      set({ currentPage: page, mounted: mounted.includes(page) ? mounted : [...mounted, page], ...extra });
    };
    const showPage = (page: PageId) => {
      if (get().currentPage !== page) makeCurrent(page, { sidebarFocused: false });
    };
    const focusPage = (page: PageId) => makeCurrent(page, { focusTrigger: get().focusTrigger + 1 });
    // The wizard shows instead of the pages: no repository, or a setup's outcome on screen.
    const gateClosed = () => get().initialized === false || get().setupHeld;
    const openQueuedPath = () => {
      const queued = get().queuedPath;
      if (queued === null || gateClosed()) return;
      set({ queuedPath: null });
      void get().openExternalPath(queued);
    };
    const handOver = (openPath: string, extra: Partial<RootState> = {}) => {
      useAppStore.getState().setPendingOpenPath(openPath);
      set({ editorTarget: null, externalTarget: null, externalWaiting: [], searchOpenPath: openPath, ...extra });
    };

    return {
      currentPage: "dashboard",
      mounted: ["dashboard"],
      initialized: null,
      setupHeld: false,
      focusTrigger: 0,
      sidebarFocused: false,
      enterTrigger: 0,
      searchOpenPath: null,
      editorTarget: null,
      externalTarget: null,
      externalWaiting: [],
      queuedPath: null,

      showPage,
      switchPage: (page) => {
        if (get().currentPage !== page) makeCurrent(page);
      },
      focusPage,
      focusSidebar: () => set({ sidebarFocused: true }),
      clearSidebarFocus: () => {
        if (get().sidebarFocused) set({ sidebarFocused: false });
      },

      handleKey: (event, shortcuts) => {
        if (event.defaultPrevented || event.isComposing) return;
        if (isEditableTarget(event.target)) {
          // Escape leaves the field; a field keeps every other key that is
          // not a shortcut's (isShortcutFromField).
          if (event.key === "Escape" && !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey) {
            event.preventDefault();
            (event.target as HTMLElement).blur();
            return;
          }
          if (!isShortcutFromField(event)) return;
        }
        if (get().sidebarFocused && event.key === "ArrowRight") {
          event.preventDefault();
          set({ sidebarFocused: false, enterTrigger: get().enterTrigger + 1 });
          return;
        }
        const focusBy = (page: PageId) => {
          event.preventDefault();
          focusPage(page);
          set({ sidebarFocused: false });
        };
        if (matchesAccelerator(event, shortcuts.quick_note)) return focusBy("notes");
        if (matchesAccelerator(event, shortcuts.app_search)) return focusBy("search");
        if ((event.ctrlKey || event.metaKey) && /^[1-9]$/.test(event.key)) {
          const page = DIGIT_PAGES[Number(event.key) - 1];
          if (page === "search") return focusBy(page);
          event.preventDefault();
          showPage(page);
          set({ sidebarFocused: false });
        }
      },

      setInitialized: (initialized) => {
        const before = get().initialized;
        if (initialized === before) return;
        // The wizard replaces every page: an unsaved edit is dropped only when the user agrees.
        const edits = useKeptEditsStore.getState();
        if (!initialized && before && edits.hasDirtyEditors()) {
          void edits.confirmDiscard(askDiscardEdits).then((drop) => {
            if (drop) set({ initialized: false });
          });
          return;
        }
        set({ initialized });
        openQueuedPath();
      },

      holdSetup: (held) => {
        if (get().setupHeld === held) return;
        set({ setupHeld: held });
        openQueuedPath();
      },

      completeSetup: () => {
        showPage("dashboard");
        set({ setupHeld: false });
        get().setInitialized(true);
        openQueuedPath();
        readSetupOutcome();
      },

      receiveExternalPath: (payload) => {
        const path =
          typeof payload === "string"
            ? payload
            : typeof payload === "object" && payload !== null
              ? (payload as { filePath?: unknown }).filePath
              : undefined;
        if (typeof path !== "string" || path === "") return;
        if (gateClosed()) set({ queuedPath: path });
        else void get().openExternalPath(path);
      },

      openExternalPath: async (path) => {
        let target;
        try {
          target = await invoke("classify_external_open_target", { filePath: path });
        } catch (error) {
          notifyFailure(t("common.openFailed", desktopText(errorText(error))));
          return false;
        }
        const { kind, page, rel_path: relPath, root } = target;
        if (kind === "sync" && page && relPath) {
          const tab = AI_RECORDS_FOLDERS.find((folder) => folder === page);
          if (tab) {
            useAppStore.getState().setAiRecordsTab(tab);
            handOver(relPath);
            showPage("ai-records");
            return true;
          }
          if (PAGES_OF_SYNC_FOLDERS.includes(page)) {
            handOver(relPath);
            showPage(page as PageId);
            return true;
          }
        } else if (kind === "editor" && root && relPath) {
          set({ searchOpenPath: null, externalTarget: null, externalWaiting: [], editorTarget: { root, relPath } });
          showPage("editor-home");
          return true;
        } else if (kind === "external-file") {
          useAppStore.getState().setPendingOpenPath(null);
          // Two requests for one file must differ, even within a millisecond.
          lastRequestId = Math.max(Date.now(), lastRequestId + 1);
          const request = { filePath: target.file_path, requestId: lastRequestId };
          // A file handed over before the page took the one before (two
          // opened at once, or while the page's code still loads) waits its
          // turn instead of replacing it, so that every file is opened and
          // listed; the last one stays shown.
          const { externalTarget, externalWaiting } = get();
          set({
            searchOpenPath: null,
            editorTarget: null,
            ...(externalTarget === null
              ? { externalTarget: request }
              : { externalWaiting: [...externalWaiting, request] }),
          });
          showPage("external-files");
          return true;
        }
        notifyFailure(t("common.unsupportedFile", target.file_path));
        return false;
      },

      navigateToTarget: (target) => {
        if (!(PAGE_IDS as readonly string[]).includes(target.page)) return;
        if (target.aiRecordsTab) useAppStore.getState().setAiRecordsTab(target.aiRecordsTab);
        if (target.openPath !== undefined) handOver(target.openPath);
        else set({ editorTarget: null, externalTarget: null, externalWaiting: [] });
        if (target.focus) focusPage(target.page);
        else showPage(target.page);
      },

      openDroppedFiles: async (paths) => {
        if (paths.length !== 1) {
          notifyFailure(t("dropzone.openSingleOnly"));
          return false;
        }
        return get().openExternalPath(paths[0]);
      },

      showImported: (result) => {
        const first = result.imported[0];
        if (!first) return;
        handOver(importedDocumentPath(first), { searchOpenPath: null });
        showPage("imports");
      },

      searchFileOpened: () => set({ searchOpenPath: null }),
      openTargetConsumed: () => {
        const [next = null, ...rest] = get().externalWaiting;
        set({ editorTarget: null, externalTarget: next, externalWaiting: rest });
      },
    };
  });
}
