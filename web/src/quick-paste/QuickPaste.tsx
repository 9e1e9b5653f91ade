// The quick-paste palette: one input line and a result list. Typing searches
// the repository and Enter copies the chosen document's body; ">" lists the
// commands; "@" finds files by name and Enter opens one in the main window.
// Every action ends by hiding the window; Escape and a press beside the panel
// hide it too. Its texts follow the language chosen in the main window.
import { FileSearch, RefreshCw, Search, SquareTerminal, type LucideIcon } from "lucide-react";
import type { MouseEvent } from "react";
import { Icon, type IconTone } from "../components";
import { useI18n, useRerenderEvery, type TextKey } from "../i18n";
import type { PaletteMode } from "./palette";
import { CommandRow, EmptyList, HitRow } from "./PaletteRows";
import { hidePalette, useQuickPaste } from "./useQuickPaste";


const MODE_LOOK: Record<PaletteMode, { icon: LucideIcon; tone: IconTone; action: TextKey }> = {
  search: { icon: Search, tone: "blue", action: "quickPaste.copy" },
  command: { icon: SquareTerminal, tone: "yellow", action: "quickPaste.run" },
  file: { icon: FileSearch, tone: "green", action: "quickPaste.open" },
};

export function QuickPaste() {
  // The rows' times are relative, as in the lists.
  useRerenderEvery();
  const t = useI18n((s) => s.t);
  const { text, setText, mode, query, rows, selected, setSelected, busy, inputRef, listRef, runRow } = useQuickPaste();

  const look = MODE_LOOK[mode];
  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget) void hidePalette();
  };

  return (
    <div className="plx-quick-paste-page" data-mode={mode} onMouseDown={onBackdropPress}>
      <div className="plx-quick-paste-panel" role="dialog" aria-label={t("quickPaste.title")}>
        <div className="plx-quick-paste-input-line">
          <Icon icon={look.icon} size="md" tone={look.tone} />
          <input
            ref={inputRef}
            className="plx-quick-paste-input"
            placeholder={t("quickPaste.placeholder")}
            value={text}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => setText(e.target.value)}
          />
          {busy && <Icon icon={RefreshCw} size="sm" tone="muted" className="plx-quick-paste-busy" />}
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
                {"id" in row ? <CommandRow command={row} selected={index === selected} /> : <HitRow hit={row} mode={mode} query={query} />}
              </div>
            ))
          )}
        </div>
        <div className="plx-quick-paste-footer">
          <span>
            <kbd className="plx-kbd">↑</kbd>
            <kbd className="plx-kbd">↓</kbd> {t("quickPaste.navigate")}
          </span>
          <span>
            <kbd className="plx-kbd">↵</kbd> {t(look.action)}
          </span>
          <span>
            <kbd className="plx-kbd">esc</kbd> {t("quickPaste.close")}
          </span>
        </div>
      </div>
    </div>
  );
}

