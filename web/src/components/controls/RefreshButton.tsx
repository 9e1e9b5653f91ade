import { useI18n } from "../../i18n";
import { ActionButton, REFRESH_ICON } from "./ActionButton";

/** The refresh button of a pane or page header: the turning icon, titled "Refresh". */
export function RefreshButton({ onClick }: { onClick: () => void }) {
  const t = useI18n((s) => s.t);
  return <ActionButton variant="toolbar" icon={REFRESH_ICON} title={t("common.refresh")} aria-label={t("common.refresh")} onClick={() => onClick()} />;
}
