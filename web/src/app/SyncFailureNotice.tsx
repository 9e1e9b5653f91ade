import { TriangleAlert, X } from "lucide-react";
import { ErrorDetails, Icon, isLongMessage } from "../components";
import { useI18n } from "../i18n";
import { useSyncStore } from "../stores";

export interface SyncFailureNoticeProps {
  onOpenSyncLog?: () => void;
}

/**
 * A sync's failure longer than a line: the sync button only says that it
 * failed, and the answer stands here whole, its way out in sight, until it
 * is closed or a later sync ends.
 */
export function SyncFailureNotice({ onOpenSyncLog }: SyncFailureNoticeProps) {
  const t = useI18n((s) => s.t);
  const message = useSyncStore((s) => s.message);
  const shown = useSyncStore((s) => s.isFailed && isLongMessage(s.message));
  const dismiss = useSyncStore((s) => s.dismiss);
  if (!shown) return null;
  return (
    <section className="plx-app-notice plx-sync-failure" role="alert">
      <Icon icon={TriangleAlert} size="sm" />
      <ErrorDetails text={message} onOpenLog={onOpenSyncLog} />
      <button type="button" className="plx-app-notice-close" aria-label={t("common.close")} title={t("common.close")} onClick={dismiss}>
        <Icon icon={X} size="xs" />
      </button>
    </section>
  );
}
