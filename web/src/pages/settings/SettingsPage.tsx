import { Settings } from "lucide-react";
import { PageFrame, RefreshButton } from "../../components";
import { useI18n } from "../../i18n";
import { useAppStore, useSyncStore } from "../../stores";
import type { Navigate } from "../page-types";
import { AboutArea } from "./AboutArea";
import { ConnectionRows } from "./ConnectionRows";
import { GeneralRows } from "./GeneralRows";
import { useCopyRoutine } from "./settings-parts";
import { ShortcutsCard } from "./ShortcutsCard";
import "./settings.css";

export interface SettingsPageProps {
  onNavigate: Navigate;
}

// Every refresh settles on its own; a failure keeps what its store had.
function refreshAll(): Promise<unknown> {
  const app = useAppStore.getState();
  return Promise.allSettled([
    useSyncStore.getState().refreshGitStatus(),
    app.refreshSettings(),
    app.refreshIntegrationStatus(),
    app.refreshCliStatus(),
  ]);
}

/**
 * The machine's and the repository's settings as rows, the keyboard
 * shortcuts and the about area. It reads the shared stores and does not
 * refresh by itself: the header's button does.
 */
export function SettingsPage({ onNavigate }: SettingsPageProps) {
  const t = useI18n((s) => s.t);
  const copy = useCopyRoutine();
  return (
    <PageFrame scroll>
      <div className="plx-settings-column" data-page="settings">
        <div className="plx-page-header">
          <Settings className="plx-page-header-icon" aria-hidden />
          <h1 className="plx-page-header-title">{t("settings.title")}</h1>
          <div className="plx-page-header-actions">
            <RefreshButton onClick={() => void refreshAll()} />
          </div>
        </div>
        <div className="plx-card plx-settings-card" data-card="general">
          <GeneralRows />
          <ConnectionRows copy={copy} onNavigate={onNavigate} />
        </div>
        <ShortcutsCard />
        <AboutArea />
      </div>
    </PageFrame>
  );
}
