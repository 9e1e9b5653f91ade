import { lazy, type ComponentType } from "react";
import type { ImportResult, PageId } from "../bridge";
import { AiConfigPage } from "./ai-config/AiConfigPage";
import { AiRecordsPage } from "./ai-records/AiRecordsPage";
import { ClipboardPage } from "./clipboard/ClipboardPage";
import { DashboardPage } from "./dashboard/DashboardPage";
import { EditorHomePage } from "./editor-home/EditorHomePage";
import { ExternalFilesPage } from "./external-files/ExternalFilesPage";
import { FavoritesPage } from "./favorites/FavoritesPage";
import { ImportsPage } from "./imports/ImportsPage";
import { NotesPage } from "./notes/NotesPage";
import { SearchPage } from "./search/SearchPage";
import { SettingsPage } from "./settings/SettingsPage";

// The eleven pages of the main window by id, and what the root view hands
// each of them. A page is created the first time it becomes current and is
// then kept, hidden, until the window reloads: `active` tells it whether it
// is the one shown.

export type Navigate = (page: PageId) => void;

/** A file of one of the local editor roots to open on the local directories page. */
export interface EditorOpenTarget {
  root: string;
  relPath: string;
}

/** A file outside the repository to open; two requests for one file differ by `requestId`. */
export interface ExternalOpenRequest {
  filePath: string;
  requestId: number;
}

export interface PagePropsMap {
  dashboard: { active: boolean; onNavigate: Navigate };
  search: { active: boolean; focusTrigger: number; openFilePath: string | null; onFileOpened: () => void };
  "ai-records": { active: boolean; onFocusSidebar: () => void; enterTrigger: number };
  notes: { active: boolean; focusTrigger: number; onFocusSidebar: () => void; enterTrigger: number };
  clipboard: { active: boolean; onNavigate: Navigate; onFocusSidebar: () => void; enterTrigger: number };
  favorites: { active: boolean };
  imports: { active: boolean; onFocusSidebar: () => void; enterTrigger: number };
  "claude-config": { active: boolean; onFocusSidebar: () => void; enterTrigger: number };
  "editor-home": { active: boolean; openTarget: EditorOpenTarget | null; onOpenTargetConsumed: () => void };
  "external-files": {
    active: boolean;
    openTarget: ExternalOpenRequest | null;
    onOpenTargetConsumed: () => void;
    onImportResult: (result: ImportResult) => void;
  };
  settings: { onNavigate: Navigate };
}

export type PageComponent<P extends PageId> = ComponentType<PagePropsMap[P]>;

/**
 * A page loaded on its first visit, for pages heavy enough that the window
 * should not pay for them at start-up: `lazyPage(() => import("./x/XPage"), "XPage")`.
 */
export function lazyPage<P extends PageId, M>(load: () => Promise<M>, exportName: keyof M): PageComponent<P> {
  return lazy(async () => ({ default: (await load())[exportName] as PageComponent<P> }));
}

export type PageRegistry = { [P in PageId]: PageComponent<P> };

// One line per page.
export const PAGES: PageRegistry = {
  dashboard: DashboardPage,
  search: SearchPage,
  "ai-records": AiRecordsPage,
  notes: NotesPage,
  clipboard: ClipboardPage,
  favorites: FavoritesPage,
  imports: ImportsPage,
  "claude-config": AiConfigPage,
  "editor-home": EditorHomePage,
  "external-files": ExternalFilesPage,
  settings: SettingsPage,
};
