import { RefreshCw } from "lucide-react";
import { useEffect } from "react";
import type { PageId } from "../bridge";
import { Icon, isLongMessage } from "../components";
import { useI18n } from "../i18n";
import { showSyncStateIn, useAppStore, useKeptEditsStore } from "../stores";
import { NAV_ENTRIES } from "./navigation";

export interface SidebarProps {
  currentPage: PageId;
  onNavigate: (page: PageId) => void;
  /** The keyboard focus is in the sidebar: the current entry shows it. */
  focused: boolean;
  syncing: boolean;
  syncMsg: string;
  /** How far the running sync is, in words; empty when it has told nothing. */
  syncProgress?: string;
  syncFailed: boolean;
  onSync: () => void;
}

type SyncLook = "syncing" | "danger" | "warning" | "success" | "idle";

function syncLook(syncing: boolean, syncMsg: string, syncFailed: boolean): SyncLook {
  if (syncing) return "syncing";
  if (syncMsg) return syncFailed ? "danger" : isLongMessage(syncMsg) ? "warning" : "success";
  return "idle";
}

/** The main window's navigation column: brand, page entries, the sync button and the version. */
export function Sidebar({ currentPage, onNavigate, focused, syncing, syncMsg, syncProgress, syncFailed, onSync }: SidebarProps) {
  const t = useI18n((s) => s.t);
  const desktopText = useI18n((s) => s.desktopText);
  const appMeta = useAppStore((s) => s.appMeta);
  const holdsKeptEdits = useKeptEditsStore((s) => s.entries.length > 0);
  // An answer longer than a line stands whole below the pages
  // (SyncFailureNotice), where the column is too narrow for its way out:
  // the button only says whether the sync failed or went through.
  const notice = !syncing && isLongMessage(syncMsg);
  useEffect(showSyncStateIn, []);

  return (
    <aside className="plx-sidebar">
      <div className="plx-sidebar-brand">
        <img className="plx-sidebar-logo plx-static-image" src="/logo.png" alt="Penlore" draggable={false} />
        <div className="plx-sidebar-brand-text">
          <div className="plx-sidebar-title">Penlore</div>
          <div className="plx-sidebar-subtitle">Local-First Knowledge Base</div>
        </div>
      </div>
      <nav className="plx-sidebar-nav">
        {NAV_ENTRIES.filter(({ page }) => page !== "kept-edits" || holdsKeptEdits || page === currentPage).map(({ page, icon, label }) => {
          const active = page === currentPage;
          return (
            <button
              key={page}
              type="button"
              className="plx-sidebar-item"
              data-page-id={page}
              data-active={active ? "true" : undefined}
              data-focused={active && focused ? "true" : undefined}
              aria-current={active ? "page" : undefined}
              // A click switches pages without leaving the entry focused: a
              // focus left there shows as a second selection once the window
              // takes the focus back (after a drop from another program).
              // The keyboard still reaches the entries.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => onNavigate(page)}
            >
              <Icon icon={icon} size="sm" />
              <span className="plx-sidebar-item-label">{t(label)}</span>
            </button>
          );
        })}
      </nav>
      <div className="plx-sidebar-footer">
        <button
          type="button"
          className="plx-sidebar-sync"
          data-status={syncLook(syncing, syncMsg, syncFailed)}
          disabled={syncing}
          onClick={onSync}
        >
          <Icon icon={RefreshCw} size="xs" />
          <span>{syncing ? syncProgress || t("sidebar.syncing") : notice ? t(syncFailed ? "sidebar.syncFailed" : "sidebar.syncedSeeBelow") : desktopText(syncMsg) || t("sidebar.syncToGit")}</span>
        </button>
        <div className="plx-sidebar-version">Penlore Desktop v{appMeta ? appMeta.version : "—"}</div>
        <div className="plx-sidebar-release">{appMeta?.release_time || t("settings.releaseTimeUnknown")}</div>
      </div>
    </aside>
  );
}
