import { lazy, type ComponentType } from "react";
import type { PageId } from "../bridge";
import { DashboardPage } from "./dashboard/DashboardPage";
import type { PagePropsMap } from "./page-types";

// The twelve pages of the main window by id. A page is created the first time
// it becomes current and is then kept, hidden, until the window reloads.

export type PageComponent<P extends PageId> = ComponentType<PagePropsMap[P]>;

/**
 * A page loaded on its first visit, for pages heavy enough that the window
 * should not pay for them at start-up: `lazyPage(() => import("./x/XPage"), "XPage")`.
 */
export function lazyPage<P extends PageId, M>(load: () => Promise<M>, exportName: keyof M): PageComponent<P> {
  return lazy(async () => ({ default: (await load())[exportName] as PageComponent<P> }));
}

export type PageRegistry = { [P in PageId]: PageComponent<P> };

// One line per page. The dashboard is the window's first page and comes
// with the shell; every other page is loaded on its first visit, so that the
// window's start-up parses only what its first screen shows.
export const PAGES: PageRegistry = {
  dashboard: DashboardPage,
  search: lazyPage(() => import("./search/SearchPage"), "SearchPage"),
  "ai-records": lazyPage(() => import("./ai-records/AiRecordsPage"), "AiRecordsPage"),
  notes: lazyPage(() => import("./notes/NotesPage"), "NotesPage"),
  clipboard: lazyPage(() => import("./clipboard/ClipboardPage"), "ClipboardPage"),
  favorites: lazyPage(() => import("./favorites/FavoritesPage"), "FavoritesPage"),
  imports: lazyPage(() => import("./imports/ImportsPage"), "ImportsPage"),
  "claude-config": lazyPage(() => import("./ai-config/AiConfigPage"), "AiConfigPage"),
  "editor-home": lazyPage(() => import("./editor-home/EditorHomePage"), "EditorHomePage"),
  "external-files": lazyPage(() => import("./external-files/ExternalFilesPage"), "ExternalFilesPage"),
  "kept-edits": lazyPage(() => import("./kept-edits/KeptEditsPage"), "KeptEditsPage"),
  settings: lazyPage(() => import("./settings/SettingsPage"), "SettingsPage"),
};

/** The setup wizard, shown in place of the pages until the repository is set up. */
export const SetupWizardPage = lazy(async () => ({ default: (await import("./setup/SetupWizard")).SetupWizard }));
