import { create } from "zustand";
import {
  invoke,
  type AiRecordsTab,
  type AppMeta,
  type CliStatus,
  type ClipboardWatchStatus,
  type DesktopSettings,
} from "../bridge";
import { readChoice, readFlag, writeFlag, writeText } from "../bridge/storage";
import { runtimeInfo } from "./runtime";
import { createUpdateFlow, type UpdateFlowState } from "./update-flow";

// What the pages share: settings and statuses read from the desktop side, the
// colour theme, layout flags, tabs, the file one page hands to another, and
// the self-update flow (update-flow.ts).
// A refresh that fails keeps the previous value and reports nothing.

export type Theme = "light" | "dark";
export type NotesTab = "scratch" | "manual";

export const PANEL_KEYS = [
  "notes",
  "conversations",
  "plans",
  "clipboard",
  "favorites",
  "imports",
  "claude-config",
  "editor-home",
  "external-files",
  "kept-edits",
] as const;
export type PanelKey = (typeof PANEL_KEYS)[number];

export const THEME_KEY = "penlore-theme";
export const SIDEBAR_KEY = "penlore-layout-sidebar-collapsed";
export const panelKey = (panel: PanelKey) => `penlore-layout-panel-collapsed-${panel}`;

export interface AppState extends UpdateFlowState {
  clipboardStatus: ClipboardWatchStatus | null;
  settings: DesktopSettings | null;
  claudeEnabled: boolean;
  cursorEnabled: boolean;
  theme: Theme;
  sidebarCollapsed: boolean;
  collapsedPanels: Record<PanelKey, boolean>;
  notesTab: NotesTab;
  aiRecordsTab: AiRecordsTab;
  pendingOpenPath: string | null;
  /** The tray asked to start the clipboard watch; the clipboard page takes the request. */
  pendingClipboardStart: boolean;
  appMeta: AppMeta | null;
  cliStatus: CliStatus | null;

  refreshClipboardStatus: () => Promise<void>;
  refreshSettings: () => Promise<void>;
  refreshIntegrationStatus: () => Promise<void>;
  refreshCliStatus: () => Promise<void>;
  toggleTheme: () => void;
  setSidebarCollapsed: (collapsed: boolean) => void;
  toggleSidebarCollapsed: () => void;
  setPanelCollapsed: (panel: PanelKey, collapsed: boolean) => void;
  setNotesTab: (tab: NotesTab) => void;
  setAiRecordsTab: (tab: AiRecordsTab) => void;
  setPendingOpenPath: (path: string | null) => void;
  consumePendingOpenPath: () => void;
  requestClipboardStart: () => void;
  consumeClipboardStart: () => void;
  /** The start-up fill: app meta, clipboard, settings, integrations and CLI, all at once. */
  init: () => Promise<void>;
}

// The stored choice wins; otherwise the system's preference, read once.
function startTheme(): Theme {
  const stored = readChoice("local", THEME_KEY, ["light", "dark"] as const);
  if (stored) return stored;
  try {
    return globalThis.matchMedia?.("(prefers-color-scheme: light)").matches ? "light" : "dark";
  } catch {
    return "dark";
  }
}

function startPanels(): Record<PanelKey, boolean> {
  return Object.fromEntries(PANEL_KEYS.map((p) => [p, readFlag("local", panelKey(p))])) as Record<
    PanelKey,
    boolean
  >;
}

export const useAppStore = create<AppState>()((set, get) => {
  // Stores the answer of `cmd` in `field`; a failure keeps what was there.
  const refresh =
    <F extends "clipboardStatus" | "settings" | "cliStatus" | "appMeta">(
      field: F,
      load: () => Promise<AppState[F]>,
    ) =>
    async () => {
      try {
        const value = await load();
        set({ [field]: value } as Pick<AppState, F>);
      } catch {
        // Keep the previous value.
      }
    };
  const enabled = (load: () => Promise<boolean>) => load().then((v) => v === true, () => false);

  return {
    clipboardStatus: null,
    settings: null,
    claudeEnabled: false,
    cursorEnabled: false,
    theme: startTheme(),
    sidebarCollapsed: readFlag("local", SIDEBAR_KEY),
    collapsedPanels: startPanels(),
    notesTab: "scratch",
    aiRecordsTab: "conversations",
    pendingOpenPath: null,
    pendingClipboardStart: false,
    appMeta: null,
    cliStatus: null,
    ...createUpdateFlow(set, get),

    refreshClipboardStatus: refresh("clipboardStatus", () => invoke("get_clipboard_status")),
    refreshSettings: refresh("settings", () => invoke("get_settings")),
    refreshCliStatus: refresh("cliStatus", () => invoke("get_cli_status")),
    refreshIntegrationStatus: async () => {
      const [claudeEnabled, cursorEnabled] = await Promise.all([
        enabled(() => invoke("get_claude_integration_status")),
        enabled(() => invoke("get_cursor_integration_status")),
      ]);
      set({ claudeEnabled, cursorEnabled });
    },

    toggleTheme: () => {
      const theme: Theme = get().theme === "dark" ? "light" : "dark";
      writeText("local", THEME_KEY, theme);
      set({ theme });
    },
    setSidebarCollapsed: (collapsed) => {
      writeFlag("local", SIDEBAR_KEY, collapsed);
      set({ sidebarCollapsed: collapsed });
    },
    toggleSidebarCollapsed: () => get().setSidebarCollapsed(!get().sidebarCollapsed),
    setPanelCollapsed: (panel, collapsed) => {
      writeFlag("local", panelKey(panel), collapsed);
      set({ collapsedPanels: { ...get().collapsedPanels, [panel]: collapsed } });
    },
    setNotesTab: (notesTab) => set({ notesTab }),
    setAiRecordsTab: (aiRecordsTab) => set({ aiRecordsTab }),
    setPendingOpenPath: (pendingOpenPath) => set({ pendingOpenPath }),
    consumePendingOpenPath: () => set({ pendingOpenPath: null }),
    requestClipboardStart: () => set({ pendingClipboardStart: true }),
    consumeClipboardStart: () => set({ pendingClipboardStart: false }),

    init: async () => {
      await runtimeInfo();
      const s = get();
      await Promise.all([
        refresh("appMeta", () => invoke("get_app_meta"))(),
        s.refreshClipboardStatus(),
        s.refreshSettings(),
        s.refreshIntegrationStatus(),
        s.refreshCliStatus(),
      ]);
    },
  };
});

/**
 * Keeps the document element's data-theme on the store's theme, which switches
 * the design tokens; returns the function that stops following it.
 */
export function followThemeOnDocument(root: HTMLElement = document.documentElement): () => void {
  root.dataset.theme = useAppStore.getState().theme;
  return useAppStore.subscribe((state, previous) => {
    if (state.theme !== previous.theme) root.dataset.theme = state.theme;
  });
}
