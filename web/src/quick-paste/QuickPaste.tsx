// The quick-paste palette: one input line and a result list. Typing searches
// the repository and Enter copies the chosen document's body; ">" lists the
// commands; "@" finds files by name and Enter opens one in the main window.
// Every action ends by hiding the window; Escape and a press beside the panel
// hide it too. Its texts are fixed English.
import { FileSearch, PanelLeft, RefreshCw, Search, Settings, SquareTerminal, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { emit, getAllWindows, getCurrentWindow, invoke, listen, type SearchResult, type WindowHandle } from "../bridge";
import { showToast } from "../components/toast";
import { Icon, type IconTone } from "../components";
import { stripClipFrontMatter } from "../pages/clipboard/clip-text";
import { copyWhileWatching } from "../pages/clipboard/copy-while-watching";
import { hitLook } from "../pages/search/search-rules";
import {
  filterCommands,
  LatestSearch,
  moveSelection,
  parseInput,
  PALETTE_COMMANDS,
  resultsStep,
  type PaletteCommand,
  type PaletteMode,
} from "./palette";

export const SEARCH_DELAY_MS = 120;
const FOCUS_DELAY_MS = 30;

const MODE_LOOK: Record<PaletteMode, { icon: LucideIcon; tone: IconTone; action: string }> = {
  search: { icon: Search, tone: "blue", action: "copy" },
  command: { icon: SquareTerminal, tone: "yellow", action: "run" },
  file: { icon: FileSearch, tone: "green", action: "open" },
};

const COMMAND_LOOK: Record<PaletteCommand["id"], RowLook> = {
  sync: { icon: RefreshCw, tone: "blue" },
  search: { icon: PanelLeft, tone: "green" },
  clipboard: { icon: PanelLeft, tone: "green" },
  settings: { icon: Settings, tone: "gray" },
};

type Hits = Record<"search" | "file", SearchResult[]>;
const NO_HITS: Hits = { search: [], file: [] };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function hidePalette(): Promise<unknown> {
  return getCurrentWindow().hide();
}

export function QuickPaste() {
  const [text, setText] = useState("");
  const [hits, setHits] = useState<Hits>(NO_HITS);
  const [selected, setSelected] = useState(0);
  const [busy, setBusy] = useState(false);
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
    let stop: (() => Promise<void>) | null = null;
    let ended = false;
    void listen("quick-paste-show", () => {
      searches.current.cancel();
      searchedFor.current = { search: null, file: null };
      setText("");
      setHits(NO_HITS);
      setSelected(0);
      setBusy(false);
      focusInput();
    }).then((unlisten) => {
      if (ended) void unlisten();
      else stop = unlisten;
    });
    return () => {
      ended = true;
      void stop?.();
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
  }, [mode, query]);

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
      const body = stripClipFrontMatter(await invoke("read_file", { filePath: hit.file_path }));
      const watching = await invoke("get_clipboard_status").then((s) => s.watching, () => false);
      await copyWhileWatching({ invoke }, body, watching);
      showToast("Copied to clipboard");
      await hidePalette();
    } catch (error) {
      showToast(`Copy failed: ${errorText(error)}`, true);
    }
  };

  const openHit = async (hit: SearchResult) => {
    try {
      const filePath = await invoke("resolve_sync_path", { relPath: hit.file_path });
      await sendToMain(() => emit("quick-paste-open-file", { filePath }));
    } catch (error) {
      showToast(`Open failed: ${errorText(error)}`, true);
    }
  };

  const runCommand = async (command: PaletteCommand) => {
    if (command.id !== "sync") {
      try {
        await sendToMain(() => emit("quick-paste-open-page", { page: command.id }));
      } catch (error) {
        showToast(`Error: ${errorText(error)}`, true);
      }
      return;
    }
    setBusy(true);
    try {
      showToast(await invoke("sync_to_git"));
      await hidePalette();
    } catch (error) {
      showToast(`Error: ${errorText(error)}`, true);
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

  const look = MODE_LOOK[mode];
  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget) void hidePalette();
  };

  return (
    <div className="plx-quick-paste-page" data-mode={mode} onMouseDown={onBackdropPress}>
      <div className="plx-quick-paste-panel" role="dialog" aria-label="Quick Paste">
        <div className="plx-quick-paste-input-line">
          <Icon icon={look.icon} size="md" tone={look.tone} />
          <input
            ref={inputRef}
            className="plx-quick-paste-input"
            placeholder="Search…"
            value={text}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => setText(e.target.value)}
          />
          {busy && <Icon icon={RefreshCw} size="sm" tone="muted" spin className="plx-quick-paste-busy" />}
        </div>
        <div className="plx-quick-paste-list" ref={listRef} role="listbox">
          {rows.length === 0 && !busy ? (
            <EmptyList hasQuery={query !== ""} />
          ) : (
            rows.map((row, index) => (
              <div
                key={"id" in row ? row.id : `${row.file_path}#${index}`}
                className="plx-quick-paste-row"
                role="option"
                aria-selected={index === selected}
                data-selected={index === selected}
                onMouseMove={() => index !== selected && setSelected(index)}
                onClick={() => runRow(index)}
              >
                {"id" in row ? <CommandRow command={row} selected={index === selected} /> : <HitRow hit={row} mode={mode} />}
              </div>
            ))
          )}
        </div>
        <div className="plx-quick-paste-footer">
          <span>
            <kbd className="plx-kbd">↑</kbd>
            <kbd className="plx-kbd">↓</kbd> navigate
          </span>
          <span>
            <kbd className="plx-kbd">↵</kbd> {look.action}
          </span>
          <span>
            <kbd className="plx-kbd">esc</kbd> close
          </span>
        </div>
      </div>
    </div>
  );
}

function EmptyList({ hasQuery }: { hasQuery: boolean }) {
  if (hasQuery) return <div className="plx-quick-paste-empty">No results</div>;
  return (
    <div className="plx-quick-paste-empty">
      <div>Type to search</div>
      <div className="plx-quick-paste-hints">
        <span>
          <kbd className="plx-kbd">&gt;</kbd> commands
        </span>
        <span>
          <kbd className="plx-kbd">@</kbd> files
        </span>
      </div>
    </div>
  );
}

interface RowLook {
  icon: LucideIcon;
  tone: IconTone;
}

function PaletteRow({ look, title, subtitle, aside }: { look: RowLook; title: string; subtitle: string; aside: ReactNode }) {
  return (
    <>
      <span className="plx-quick-paste-row-icon">
        <Icon icon={look.icon} size="sm" tone={look.tone} />
      </span>
      <span className="plx-quick-paste-row-text">
        <span className="plx-quick-paste-row-title">{title}</span>
        <span className="plx-quick-paste-row-subtitle">{subtitle}</span>
      </span>
      {aside}
    </>
  );
}

function CommandRow({ command, selected }: { command: PaletteCommand; selected: boolean }) {
  const aside = selected ? <kbd className="plx-kbd plx-quick-paste-row-aside">Enter</kbd> : null;
  return <PaletteRow look={COMMAND_LOOK[command.id]} title={command.id} subtitle={command.subtitle} aside={aside} />;
}

function HitRow({ hit, mode }: { hit: SearchResult; mode: PaletteMode }) {
  const subtitle = mode === "file" ? hit.file_path : hit.snippet || hit.file_path;
  const aside = <span className="plx-quick-paste-row-aside">{hit.date}</span>;
  return <PaletteRow look={hitLook(hit.source_type)} title={hit.title} subtitle={subtitle} aside={aside} />;
}
