// The quick-paste palette's model: the input and its mode, the rows of each
// mode (searched as the input changes, only the newest search's answer
// kept), the selection, the keys that act on the whole window, and the
// actions: copy a hit's body, open a file in the main window, run a command.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { emit, getAllWindows, getCurrentWindow, invoke, listen, type SearchResult, type WindowHandle } from "../bridge";
import { showToast } from "../components/toast";
import { t } from "../i18n";
import { clipCopyContent, stripClipFrontMatter } from "../pages/clipboard/clip-text";
import { copyWhileWatching } from "../pages/clipboard/copy-while-watching";
import {
  filterCommands,
  LatestSearch,
  moveSelection,
  parseInput,
  PALETTE_COMMANDS,
  resultsStep,
  type PaletteCommand,
} from "./palette";

const SEARCH_DELAY_MS = 120;
const FOCUS_DELAY_MS = 30;

type Hits = Record<"search" | "file", SearchResult[]>;
const NO_HITS: Hits = { search: [], file: [] };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function hidePalette(): Promise<unknown> {
  return getCurrentWindow().hide();
}

export function useQuickPaste() {
  const [text, setText] = useState("");
  const [hits, setHits] = useState<Hits>(NO_HITS);
  const [selected, setSelected] = useState(0);
  const [busy, setBusy] = useState(false);
  // Moves on when the answers shown may be stale: they are asked again.
  const [askAgain, setAskAgain] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const mainWindow = useRef<WindowHandle | null>(null);
  const searches = useRef(new LatestSearch(SEARCH_DELAY_MS));
  // The query each mode's rows were found for; null when they were cleared.
  const searchedFor = useRef<Record<"search" | "file", string | null>>({ search: null, file: null });

  const { mode, query } = useMemo(() => parseInput(text), [text]);
  const commands = useMemo(() => (mode === "command" ? filterCommands(query) : PALETTE_COMMANDS), [mode, query]);
  const rows: ReadonlyArray<SearchResult | PaletteCommand> = mode === "command" ? commands : hits[mode];

  const focusInput = useCallback(() => {
    setTimeout(() => inputRef.current?.focus(), FOCUS_DELAY_MS);
  }, []);

  useEffect(() => {
    focusInput();
    let ended = false;
    const stops: (() => Promise<void>)[] = [];
    const follow = (event: "quick-paste-show" | "search-index-updated", handler: () => void) =>
      void listen(event, handler).then((unlisten) => {
        if (ended) void unlisten();
        else stops.push(unlisten);
      });
    follow("quick-paste-show", () => {
      searches.current.cancel();
      searchedFor.current = { search: null, file: null };
      setText("");
      setHits(NO_HITS);
      setSelected(0);
      setBusy(false);
      focusInput();
    });
    // Right after start the desktop side answers from the index as the last
    // run left it, and says so once the start-up pass changed rows since.
    follow("search-index-updated", () => {
      searchedFor.current = { search: null, file: null };
      setAskAgain((n) => n + 1);
    });
    return () => {
      ended = true;
      for (const stop of stops) void stop();
      searches.current.cancel();
    };
  }, [focusInput]);

  useEffect(() => {
    const step = resultsStep({ mode, query }, mode === "command" ? null : searchedFor.current[mode]);
    setSelected(0);
    if (step === "filter-commands" || step === "keep") {
      searches.current.cancel();
      setBusy(false);
      return;
    }
    if (mode === "command") return;
    if (step === "clear") {
      searches.current.cancel();
      searchedFor.current[mode] = null;
      setHits((current) => ({ ...current, [mode]: [] }));
      setBusy(false);
      return;
    }
    setBusy(true);
    const find = () =>
      mode === "search"
        ? invoke("search_all", { query, typeFilter: null, limit: 8 })
        : invoke("fuzzy_search_files", { query, limit: 10 });
    searches.current.schedule(find, (outcome) => {
      searchedFor.current[mode] = query;
      setHits((current) => ({ ...current, [mode]: outcome.ok ? outcome.value : [] }));
      setSelected(0);
      setBusy(false);
    });
  }, [mode, query, askAgain]);

  useEffect(() => {
    listRef.current?.querySelector("[data-selected='true']")?.scrollIntoView({ block: "nearest" });
  }, [selected, rows]);

  const findMainWindow = async () => {
    mainWindow.current ??= (await getAllWindows()).find((w) => w.label === "main") ?? null;
    return mainWindow.current;
  };

  // Brings the main window forward and hands it the request; without a main
  // window the palette only hides.
  const sendToMain = async (send: () => Promise<void>) => {
    const main = await findMainWindow();
    if (main) {
      await main.show();
      await main.setFocus();
      await send();
    }
    await hidePalette();
  };

  const copyHit = async (hit: SearchResult) => {
    try {
      const raw = await invoke("read_file", { filePath: hit.file_path });
      const content = hit.file_path.startsWith("clips/") ? clipCopyContent(hit.file_path, raw) : stripClipFrontMatter(raw);
      const watching = await invoke("get_clipboard_status").then((s) => s.watching, () => false);
      await copyWhileWatching({ invoke }, content, watching);
      showToast(t("quickPaste.copied"));
      await hidePalette();
    } catch (error) {
      showToast(t("common.copyFailed", errorText(error)), true);
    }
  };

  const openHit = async (hit: SearchResult) => {
    try {
      const filePath = await invoke("resolve_sync_path", { relPath: hit.file_path });
      await sendToMain(() => emit("quick-paste-open-file", { filePath }));
    } catch (error) {
      showToast(t("quickPaste.openFailed", errorText(error)), true);
    }
  };

  const runCommand = async (command: PaletteCommand) => {
    if (command.id !== "sync") {
      try {
        await sendToMain(() => emit("quick-paste-open-page", { page: command.id }));
      } catch (error) {
        showToast(t("common.errorToast", errorText(error)), true);
      }
      return;
    }
    setBusy(true);
    try {
      showToast(await invoke("sync_to_git"));
      await hidePalette();
    } catch (error) {
      showToast(t("common.errorToast", errorText(error)), true);
    } finally {
      setBusy(false);
    }
  };

  // One action at a time: a second Enter while a copy is under way would
  // pause and restart the clipboard watcher around the first one's write.
  const acting = useRef(false);
  const runRow = (index: number) => {
    const row = rows[index];
    if (!row || acting.current) return;
    acting.current = true;
    const action =
      mode === "command"
        ? runCommand(row as PaletteCommand)
        : mode === "file"
          ? openHit(row as SearchResult)
          : copyHit(row as SearchResult);
    void action.finally(() => (acting.current = false));
  };

  // Keys act on the whole window, wherever the focus is.
  const current = useRef({ runRow, rows: rows.length, selected });
  current.current = { runRow, rows: rows.length, selected };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        void hidePalette();
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setSelected((index) => moveSelection(index, step, current.current.rows));
      } else if (e.key === "Enter") {
        e.preventDefault();
        if (e.isComposing || e.keyCode === 229) return;
        current.current.runRow(current.current.selected);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return { text, setText, mode, query, rows, selected, setSelected, busy, inputRef, listRef, runRow };
}
