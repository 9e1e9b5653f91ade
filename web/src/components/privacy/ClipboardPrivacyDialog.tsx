import { Check, ShieldCheck, X } from "lucide-react";
import { useEffect } from "react";
import { useI18n, type TextKey } from "../../i18n";
import { readFlag, writeFlag } from "../../bridge/storage";
import { useSyncStore } from "../../stores/sync-store";
import { ActionButton } from "../controls/ActionButton";
import { Icon } from "../Icon";

// The notice a user accepts once before the clipboard watch first starts,
// from the dashboard's getting-started list or the clipboard page.

export const CLIPBOARD_PRIVACY_KEY = "penlore-clipboard-privacy-confirmed";

export function clipboardPrivacyAccepted(): boolean {
  return readFlag("local", CLIPBOARD_PRIVACY_KEY);
}

export function acceptClipboardPrivacy(): void {
  writeFlag("local", CLIPBOARD_PRIVACY_KEY, true);
}

const POINTS: TextKey[] = ["privacy.point1", "privacy.point2", "privacy.point3", "privacy.point4"];

export interface ClipboardPrivacyDialogProps {
  /** "Enable Capture": the acceptance is already stored when this runs. */
  onEnable: () => void;
  /** "Not Now", the close button, Escape or a click beside the dialog. */
  onCancel: () => void;
}

export function ClipboardPrivacyDialog({ onEnable, onCancel }: ClipboardPrivacyDialogProps) {
  const t = useI18n((s) => s.t);
  // Clips are committed like notes: with a remote, each one is pushed there.
  const hasRemote = useSyncStore((s) => (s.gitStatus?.git_remote ?? "") !== "");
  useEffect(() => {
    void useSyncStore.getState().refreshGitStatus();
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);

  return (
    <div className="plx-privacy-backdrop" data-testid="privacy-backdrop" onClick={onCancel}>
      <div className="plx-privacy-dialog" role="dialog" aria-modal="true" aria-labelledby="plx-privacy-title" onClick={(e) => e.stopPropagation()}>
        <div className="plx-privacy-head">
          <Icon icon={ShieldCheck} size="xl" tone="success" />
          <div className="plx-privacy-heading">
            <div className="plx-privacy-title" id="plx-privacy-title">
              {t("privacy.title")}
            </div>
            <div className="plx-privacy-subtitle">{t("privacy.subtitle")}</div>
          </div>
          <ActionButton variant="icon" icon={X} title={t("common.close")} aria-label={t("common.close")} onClick={onCancel} />
        </div>
        <ul className="plx-privacy-points">
          {(hasRemote ? [...POINTS, "privacy.remotePoint" as const] : POINTS).map((key) => (
            <li key={key}>
              <Icon icon={Check} size="xs" tone="success" />
              <span>{t(key)}</span>
            </li>
          ))}
        </ul>
        <div className="plx-privacy-actions">
          <ActionButton onClick={onCancel}>{t("privacy.cancel")}</ActionButton>
          <ActionButton
            variant="primary"
            onClick={() => {
              acceptClipboardPrivacy();
              onEnable();
            }}
          >
            {t("privacy.enable")}
          </ActionButton>
        </div>
      </div>
    </div>
  );
}
