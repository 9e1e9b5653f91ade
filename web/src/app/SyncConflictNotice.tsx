import { GitMerge, X } from "lucide-react";
import type { SyncConflictEntry } from "../bridge";
import { Icon } from "../components";
import { useI18n } from "../i18n";
import { useSyncConflictsStore } from "../stores";

/** How the notice names each kind of outcome a sync reports. */
const KIND_TEXTS = {
  copy: "syncConflicts.copy",
  other_copy: "syncConflicts.otherCopy",
  kept_deleted_here: "syncConflicts.keptDeletedHere",
  kept_edited_here: "syncConflicts.keptEditedHere",
  duplicate: "syncConflicts.duplicate",
} as const satisfies Record<SyncConflictEntry["kind"], string>;

export interface SyncConflictNoticeProps {
  /** Opens a repository file on its page. */
  onOpen: (path: string) => void;
}

/**
 * What the syncs kept beside the remote's changes: each conflict copy and
 * kept note, opened by a click; it stays until it is closed.
 */
export function SyncConflictNotice({ onOpen }: SyncConflictNoticeProps) {
  const t = useI18n((s) => s.t);
  const entries = useSyncConflictsStore((s) => s.entries);
  const dismiss = useSyncConflictsStore((s) => s.dismiss);
  if (entries.length === 0) return null;

  const describe = (entry: SyncConflictEntry) => t(KIND_TEXTS[entry.kind], entry.original ?? entry.path);

  return (
    <section className="plx-app-notice plx-sync-conflicts" role="status" aria-label={t("syncConflicts.title")}>
      <header className="plx-sync-conflicts-header">
        <Icon icon={GitMerge} size="sm" />
        <strong>{t("syncConflicts.title")}</strong>
        <button type="button" className="plx-sync-conflicts-close" aria-label={t("common.close")} title={t("common.close")} onClick={() => void dismiss()}>
          <Icon icon={X} size="xs" />
        </button>
      </header>
      <p className="plx-sync-conflicts-desc">{t("syncConflicts.desc")}</p>
      <ul className="plx-sync-conflicts-list">
        {entries.map((entry) => (
          <li key={entry.path} data-kind={entry.kind}>
            <button type="button" className="plx-sync-conflicts-open" data-path={entry.path} title={entry.path} onClick={() => onOpen(entry.path)}>
              {entry.title || entry.path}
            </button>
            <span className="plx-sync-conflicts-kind">{describe(entry)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
