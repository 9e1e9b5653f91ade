// The rows of the quick-paste palette: a command, a search hit or file, and
// the list's empty state.
import { PanelLeft, RefreshCw, Settings, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { SearchResult } from "../bridge";
import { Icon, MarkedText, Snippet, snippetText, type IconTone } from "../components";
import { formatRelativeTime, useI18n } from "../i18n";
import { hitLook } from "../pages/search/search-rules";
import type { PaletteCommand, PaletteMode } from "./palette";

interface RowLook {
  icon: LucideIcon;
  tone: IconTone;
}

const COMMAND_LOOK: Record<PaletteCommand["id"], RowLook> = {
  sync: { icon: RefreshCw, tone: "blue" },
  search: { icon: PanelLeft, tone: "green" },
  clipboard: { icon: PanelLeft, tone: "green" },
  settings: { icon: Settings, tone: "gray" },
};

export function EmptyList({ hasQuery }: { hasQuery: boolean }) {
  const t = useI18n((s) => s.t);
  if (hasQuery) return <div className="plx-quick-paste-empty">{t("quickPaste.noResults")}</div>;
  return (
    <div className="plx-quick-paste-empty">
      <div>{t("quickPaste.typeToSearch")}</div>
      <div className="plx-quick-paste-hints">
        <span>
          <kbd className="plx-kbd">&gt;</kbd> {t("quickPaste.commands")}
        </span>
        <span>
          <kbd className="plx-kbd">@</kbd> {t("quickPaste.files")}
        </span>
      </div>
    </div>
  );
}

function PaletteRow({ look, title, subtitle, aside }: { look: RowLook; title: ReactNode; subtitle: ReactNode; aside: ReactNode }) {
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

export function CommandRow({ command, selected }: { command: PaletteCommand; selected: boolean }) {
  const t = useI18n((s) => s.t);
  const aside = selected ? <kbd className="plx-kbd plx-quick-paste-row-aside">Enter</kbd> : null;
  return <PaletteRow look={COMMAND_LOOK[command.id]} title={command.id} subtitle={t(command.subtitle)} aside={aside} />;
}

/** A hit: its title and snippet as plain text with the query's words marked (a file: its path), and its relative time. */
export function HitRow({ hit, mode, query }: { hit: SearchResult; mode: PaletteMode; query: string }) {
  const subtitle =
    mode === "file" || snippetText(hit.snippet, { fromIndex: true }) === "" ? hit.file_path : <Snippet text={hit.snippet} query={query} />;
  const aside = (
    <span className="plx-quick-paste-row-aside" title={hit.date}>
      {formatRelativeTime(hit.date)}
    </span>
  );
  return <PaletteRow look={hitLook(hit.source_type)} title={<MarkedText text={hit.title} query={query} />} subtitle={subtitle} aside={aside} />;
}
