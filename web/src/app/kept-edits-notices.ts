import type { KeptEditsNotice } from "../bridge";
import { desktopText, t, type TextKey } from "../i18n";

// What the store of kept edits said was wrong with it and done about it, in
// the interface language.

const REASONS: Record<Exclude<KeptEditsNotice["reason"], "" | "unreadable" | "too_large">, TextKey> = {
  empty: "keptEdits.reasonEmpty",
  cut_short: "keptEdits.reasonCutShort",
  not_json: "keptEdits.reasonNotJson",
  no_edit_list: "keptEdits.reasonNoEditList",
};

/** Why a store holds no kept edits it can read: the system's own words where it has them. */
function reasonText({ reason, detail }: KeptEditsNotice): string {
  return reason === "" || reason === "unreadable" || reason === "too_large" ? desktopText(detail) : t(REASONS[reason]);
}

export function keptEditsNoticeText(notice: KeptEditsNotice): string {
  switch (notice.kind) {
    case "link_replaced":
      return t("keptEdits.storeLinkReplaced", notice.file, notice.target, notice.target);
    case "link_removed":
      return t("keptEdits.storeLinkRemoved", notice.file, notice.target, reasonText(notice), notice.target);
    case "moved_aside": {
      const moved = t("keptEdits.storeMovedAside", notice.file, reasonText(notice), notice.aside);
      return notice.texts === "" ? moved : `${moved} ${t("keptEdits.storeTextsStay", notice.texts)}`;
    }
    case "edits_set_aside":
      return t("keptEdits.storeEditsSetAside", notice.kept, notice.set_aside, notice.detail, notice.aside);
    case "text_unreadable":
      return t("keptEdits.storeTextUnreadable", notice.edit, notice.file, notice.detail);
  }
}
