import { ExternalLink, ScrollText } from "lucide-react";
import { useState } from "react";
import { invoke } from "../../bridge";
import { feedbackUrl, projectUrl } from "../project-links";
import { ActionButton } from "../../components";
import { useI18n } from "../../i18n";
import { useAppStore } from "../../stores";
import { SettingsModal, toastError } from "./settings-parts";

// Below the cards: the logo, the version line, the update area (only when
// the program was built with an update endpoint), the links and the
// changelog dialog.

export interface ChangelogRelease {
  version: string;
  date: string;
  changes: string[];
}

const openUrl = (url: string) => invoke("plugin:opener|open_url", { url }).catch(toastError);

export function AboutArea() {
  const t = useI18n((s) => s.t);
  const meta = useAppStore((s) => s.appMeta);
  const [changelog, setChangelog] = useState<ChangelogRelease[]>([]);
  const [changelogOpen, setChangelogOpen] = useState(false);

  const openChangelog = async () => {
    try {
      const response = await fetch("/changelog.json");
      if (response.ok) {
        const body: unknown = await response.json();
        if (Array.isArray(body)) setChangelog(body as ChangelogRelease[]);
      }
    } catch {
      // The list read before stays.
    }
    setChangelogOpen(true);
  };

  const project = projectUrl();
  const release = meta?.release_time ? meta.release_time : t("settings.releaseTimeUnknown");
  return (
    <div className="plx-settings-about">
      <img className="plx-settings-logo" src="/logo.png" alt="Penlore" draggable={false} />
      <div className="plx-settings-about-title">Penlore Desktop</div>
      <div className="plx-muted-text" data-about="meta">
        v{meta?.version ?? "—"} · {release}
      </div>
      {meta?.updates_configured ? <UpdateArea /> : null}
      <div className="plx-settings-links">
        {project !== null ? (
          <>
            <ActionButton variant="ghost" tone="accent" icon={ExternalLink} onClick={() => void openUrl(project)}>
              GitHub
            </ActionButton>
            <span className="plx-muted-text">·</span>
            <ActionButton variant="ghost" onClick={() => void openUrl(feedbackUrl(project) ?? project)}>
              {t("settings.sendFeedback")}
            </ActionButton>
            <span className="plx-muted-text">·</span>
          </>
        ) : null}
        <ActionButton variant="ghost" onClick={() => void openChangelog()}>
          {t("settings.changelog")}
        </ActionButton>
      </div>
      {changelogOpen ? (
        <SettingsModal
          icon={ScrollText}
          title={t("settings.changelog") || "Changelog"}
          width="md"
          onClose={() => setChangelogOpen(false)}
          emptyText={t("settings.noChangelog") || "No changelog available"}
        >
          {changelog.length > 0
            ? changelog.map((entry, index) => (
                <section key={`${entry.version}-${index}`} className="plx-settings-release" data-latest={index === 0 ? "true" : "false"}>
                  <div className="plx-settings-release-head">
                    <span className="plx-settings-row-title">v{entry.version}</span>
                    <span className="plx-muted-text">{entry.date}</span>
                  </div>
                  <ul>
                    {(entry.changes ?? []).map((change, i) => (
                      <li key={i}>{change}</li>
                    ))}
                  </ul>
                </section>
              ))
            : null}
        </SettingsModal>
      ) : null}
    </div>
  );
}

function UpdateArea() {
  const t = useI18n((s) => s.t);
  const status = useAppStore((s) => s.updateStatus);
  const version = useAppStore((s) => s.updateVersion);
  const progress = useAppStore((s) => s.updateProgress);
  const error = useAppStore((s) => s.updateError);
  const check = () => void useAppStore.getState().checkForUpdates();
  const checkButton = <ActionButton onClick={check}>{t("settings.checkUpdate")}</ActionButton>;

  let content;
  switch (status) {
    case "checking":
      content = <span className="plx-settings-status" data-tone="muted">{t("settings.checking")}</span>;
      break;
    case "available":
      content = (
        <>
          <span className="plx-settings-status" data-tone="success">{t("settings.updateAvailable", version ?? "")}</span>
          <ActionButton variant="primary" onClick={() => void useAppStore.getState().installUpdate()}>
            {t("settings.installUpdate")}
          </ActionButton>
        </>
      );
      break;
    case "downloading":
      content = (
        <>
          <span>{t("settings.downloading")}</span>
          <progress className="plx-settings-progress" aria-label={t("settings.downloading")} max={100} value={progress} />
          <span>{progress}%</span>
        </>
      );
      break;
    case "error":
      content = (
        <>
          <span className="plx-settings-status" data-tone="danger">{error || t("settings.updateError")}</span>
          {checkButton}
        </>
      );
      break;
    case "upToDate":
      content = <span className="plx-settings-status" data-tone="success">{t("settings.upToDate")}</span>;
      break;
    default:
      content = checkButton;
  }
  return <div className="plx-settings-update plx-inline-cluster">{content}</div>;
}
