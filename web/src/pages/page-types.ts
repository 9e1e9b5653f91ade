import type { ImportResult, PageId } from "../bridge";

// What the root view hands each page, and the types pages share. Nothing here
// imports a page, so any page (and the root view) may import it.
// `active` tells a page whether it is the one shown.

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
  "kept-edits": { active: boolean };
  settings: { onNavigate: Navigate };
}
