import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type NoteEntry } from "../../bridge";
import { useListKeyboardNavigation, useListNavigation } from "../../components";
import { chooseTab, FIRST_TAB, loadTabFiles, type AiConfigSource } from "./ai-config-rules";

/**
 * The AI configuration page's model: the chosen assistant and group, the
 * group's files (only the newest load applies), the open file and the
 * arrow keys over the rows.
 */
export function useAiConfigPage(active: boolean) {
  const [shown, setShown] = useState<{ source: AiConfigSource; tab: string }>({ source: "claude", tab: FIRST_TAB.claude });
  const [files, setFiles] = useState<NoteEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState<string | null>(null);
  const [content, setContent] = useState("");
  const rows = useRef(new Map<string, HTMLButtonElement>());
  const loadNumber = useRef(0);

  const load = useCallback(async (source: AiConfigSource, tab: string) => {
    const number = ++loadNumber.current;
    setLoading(true);
    try {
      const loaded = await loadTabFiles((folder) => invoke("list_files", { folder }), source, tab);
      if (loaded && number === loadNumber.current) setFiles(loaded);
    } catch (error) {
      console.error("Listing the AI config files failed:", error);
    } finally {
      if (number === loadNumber.current) setLoading(false);
    }
  }, []);

  // The shown tab is loaded whenever it changes, so that a tab chosen before
  // the first load started still gets the last word.
  useEffect(() => {
    void load(shown.source, shown.tab);
  }, [load, shown.source, shown.tab]);

  const select = useCallback(async (path: string) => {
    try {
      const text = await invoke("read_file", { filePath: path });
      setSelected(path);
      setContent(text);
      setTimeout(() => rows.current.get(path)?.scrollIntoView({ behavior: "smooth", block: "nearest" }), 50);
    } catch (error) {
      console.error("Reading the file failed:", error);
    }
  }, []);

  const clear = () => {
    setSelected(null);
    setContent("");
  };

  const choose = (choice: { source: AiConfigSource } | { tab: string }) => {
    const next = chooseTab(shown, choice);
    setShown(next);
    clear();
  };

  const refresh = () => {
    void load(shown.source, shown.tab);
    if (selected) void select(selected);
  };

  const nav = useListNavigation({
    items: files,
    selectedKey: selected,
    keyOf: (entry) => entry.path,
    open: (entry) => void select(entry.path),
    selectFromEmpty: false,
  });
  useListKeyboardNavigation({ active, previous: nav.previous, next: nav.next });

  const registerRow = (path: string, element: HTMLButtonElement | null) => {
    if (element) rows.current.set(path, element);
    else rows.current.delete(path);
  };

  return { ...shown, files, loading, selected, content, select, clear, choose, refresh, registerRow };
}
