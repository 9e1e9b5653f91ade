import { TriangleAlert, X } from "lucide-react";
import { ErrorDetails, Icon, isLongMessage } from "../components";
import { useI18n } from "../i18n";
import { useSyncStore } from "../stores";

export interface SyncFailureNoticeProps {
  onOpenSyncLog?: () => void;
}

/**
 * A sync's answer longer than a line (a failure, or a sync that went
 * through and names what it could not carry): the sync button only says
 * which, and the answer stands here whole, its way out in sight, until it
 * is closed or a later sync ends.
 */
export function SyncFailureNotice({ onOpenSyncLog }: SyncFailureNoticeProps) {
  const t = useI18n((s) => s.t);
  const message = useSyncStore((s) => s.message);
  const failed = useSyncStore((s) => s.isFailed);
  const shown = useSyncStore((s) => (s.isFailed || s.isSuccess) && isLongMessage(s.message));
  const dismiss = useSyncStore((s) => s.dismiss);
  if (!shown) return null;
  return (
    <section className="plx-app-notice plx-sync-failure" data-tone={failed ? "danger" : "warning"} role={failed ? "alert" : "status"}>
      <Icon icon={TriangleAlert} size="sm" />
      <ErrorDetails text={message} onOpenLog={onOpenSyncLog} />
      <button type="button" className="plx-app-notice-close" aria-label={t("common.close")} title={t("common.close")} onClick={dismiss}>
        <Icon icon={X} size="xs" />
      </button>
    </section>
  );
}
