import { useCallback, useRef, useState } from "react";
import { invoke, isMissingFileError } from "../../bridge";
import { t } from "../../i18n";
import { showToast } from "../services";
import { fileNameOf } from "./file-name";

export interface OpenFlags {
  /** Asked for by another page, a notification or the operating system. */
  fromCrossPage: boolean;
  force: boolean;
}

export interface DocumentDetailOptions {
  /** The text shown, derived from the text read (default: the same). */
  deriveContent?: (raw: string, path: string) => string;
  /** Refuses an open (nothing happens). */
  canOpen?: (path: string, flags: OpenFlags) => boolean;
  /**
   * Asked before the open document is replaced or closed; false keeps it.
   * Pass the editor's `confirmDiscard` so unsaved edits are never dropped
   * without a question.
   */
  confirmDiscard?: () => Promise<boolean>;
  /** Resets the page's editor after an open or a close. */
  resetEditor?: (content: string) => void;
  /** The text the editor is reset to (default: empty). */
  resetEditorContent?: (raw: string, shown: string) => string;
  onOpened?: (path: string, raw: string, shown: string, flags: OpenFlags) => void;
  onClosed?: () => void;
  /**
   * Default: the reason shown in a toast as the desktop side words it (a
   * file that is no text file says "Not a text file") and written to the
   * console; the previous document stays shown. Reading the open document
   * again when its file is gone closes it instead (`closeGone`).
   */
  onOpenError?: (error: unknown, path: string) => void;
}

export interface DocumentDetail {
  selectedFile: string | null;
  /** The text as read. */
  rawFileContent: string;
  /** The text as shown. */
  fileContent: string;
  /** Reads the file and shows it; resolves true when it is shown. */
  openFile: (path: string, fromCrossPage?: boolean, force?: boolean) => Promise<boolean>;
  /** Closes the detail; resolves false when the user kept an unsaved edit. */
  clearDetail: () => Promise<boolean>;
  /**
   * Reads the open file again without touching the editor (after a save, for
   * the stamped text); resolves with the text when `path` is still the open
   * document and no other open started meanwhile, else null.
   */
  reread: (path: string) => Promise<string | null>;
  /** Replaces the shown texts without reading (after a save). */
  setContent: (raw: string) => void;
  /**
   * The open file `path` is gone (a sync or another program removed or
   * moved it): the detail closes, saying so, instead of showing a text
   * that no file holds any more. Nothing happens when another document is
   * open by then.
   */
  closeGone: (path: string) => void;
  /**
   * The open file `from` was moved to `to` (it holds the text shown): the
   * detail shows it under its new path, and an edit of it goes on there.
   * Nothing happens when another document is open by then.
   */
  followMove: (from: string, to: string) => void;
}

/**
 * The open document of a detail pane. The options are read at each call, so
 * a page may change them between renderings. When two opens overlap, only
 * the later one's text is shown.
 */
export function useDocumentDetailState(options: DocumentDetailOptions = {}): DocumentDetail {
  const latest = useRef(options);
  latest.current = options;
  const [state, setState] = useState({ selectedFile: null as string | null, rawFileContent: "", fileContent: "" });
  const request = useRef(0);
  const selected = useRef<string | null>(null);

  const openFile = useCallback(async (path: string, fromCrossPage = false, force = false) => {
    const flags = { fromCrossPage, force };
    const opts = latest.current;
    if (opts.canOpen && !opts.canOpen(path, flags)) return false;
    const mine = ++request.current;
    if (opts.confirmDiscard && !(await opts.confirmDiscard())) return false;
    if (mine !== request.current) return false;
    let raw: string;
    try {
      raw = await invoke("read_file", { filePath: path });
    } catch (error) {
      if (mine !== request.current) return false;
      if (path === selected.current && isMissingFileError(error)) closeGone(path);
      else (latest.current.onOpenError ?? reportOpenError)(error, path);
      return false;
    }
    if (mine !== request.current) return false;
    const now = latest.current;
    const shown = now.deriveContent ? now.deriveContent(raw, path) : raw;
    selected.current = path;
    setState({ selectedFile: path, rawFileContent: raw, fileContent: shown });
    now.resetEditor?.(now.resetEditorContent ? now.resetEditorContent(raw, shown) : "");
    now.onOpened?.(path, raw, shown, flags);
    return true;
  }, []);

  const clearDetail = useCallback(async () => {
    const mine = ++request.current;
    const opts = latest.current;
    if (opts.confirmDiscard && !(await opts.confirmDiscard())) return false;
    if (mine !== request.current) return false;
    selected.current = null;
    setState({ selectedFile: null, rawFileContent: "", fileContent: "" });
    latest.current.resetEditor?.("");
    latest.current.onClosed?.();
    return true;
  }, []);

  const reread = useCallback(async (path: string) => {
    const mine = request.current;
    let raw: string;
    try {
      raw = await invoke("read_file", { filePath: path });
    } catch (error) {
      console.error(`Reading ${path} again failed:`, error);
      return null;
    }
    if (mine !== request.current || selected.current !== path) return null;
    const derive = latest.current.deriveContent;
    setState({ selectedFile: path, rawFileContent: raw, fileContent: derive ? derive(raw, path) : raw });
    return raw;
  }, []);

  const closeGone = useCallback((path: string) => {
    if (selected.current !== path) return;
    ++request.current;
    selected.current = null;
    setState({ selectedFile: null, rawFileContent: "", fileContent: "" });
    latest.current.resetEditor?.("");
    latest.current.onClosed?.();
    showToast(t("common.fileGone", fileNameOf(path)));
  }, []);

  const followMove = useCallback((from: string, to: string) => {
    if (selected.current !== from) return;
    ++request.current;
    selected.current = to;
    setState((shown) => ({ ...shown, selectedFile: to }));
  }, []);

  const setContent = useCallback((raw: string) => {
    const path = selected.current;
    if (path === null) return;
    const derive = latest.current.deriveContent;
    setState({ selectedFile: path, rawFileContent: raw, fileContent: derive ? derive(raw, path) : raw });
  }, []);

  return { ...state, openFile, clearDetail, reread, setContent, closeGone, followMove };
}

function reportOpenError(error: unknown, path: string): void {
  console.error(`Reading ${path} failed:`, error);
  showToast(String(error), true);
}
