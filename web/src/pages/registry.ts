import { lazy, type ComponentType } from "react";
import type { PageId } from "../bridge";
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
import type { PagePropsMap } from "./page-types";

// The eleven pages of the main window by id. A page is created the first time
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
