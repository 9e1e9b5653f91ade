import { useState } from "react";
import { useI18n } from "../../i18n";
import { splitDetails } from "../../stores/error-details";

export interface ErrorDetailsProps {
  text: string;
  /** Shows the sync logs; without it there is no link. */
  onOpenLog?: () => void;
  className?: string;
}

/**
 * A failure: its summary, git's output behind "Details", and a link to the
 * sync log. A failure the desktop side told is shown in the window's language.
 */
export function ErrorDetails({ text, onOpenLog, className }: ErrorDetailsProps) {
  const t = useI18n((s) => s.t);
  const desktopText = useI18n((s) => s.desktopText);
  const [open, setOpen] = useState(false);
  const { summary, details } = splitDetails(desktopText(text));
  return (
    <div className={["plx-error-details", className].filter(Boolean).join(" ")} data-open={open ? "true" : "false"}>
      <p className="plx-error-details-summary">{summary}</p>
      {details || onOpenLog ? (
        <div className="plx-error-details-links">
          {details ? (
            <button type="button" className="plx-link-button" aria-expanded={open} onClick={() => setOpen(!open)}>
              {t(open ? "common.hideDetails" : "common.details")}
            </button>
          ) : null}
          {onOpenLog ? (
            <button type="button" className="plx-link-button" onClick={onOpenLog}>
              {t("common.openSyncLog")}
            </button>
          ) : null}
        </div>
      ) : null}
      {open && details ? <pre className="plx-error-details-text">{details}</pre> : null}
    </div>
  );
}
