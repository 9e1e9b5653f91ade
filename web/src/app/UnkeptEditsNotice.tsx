import { TriangleAlert } from "lucide-react";
import { fileNameOf, Icon } from "../components";
import { countKey, listText, useI18n } from "../i18n";
import { useKeptEditsStore } from "../stores";

/**
 * The edits whose keeping on disk fails, and why: it stands while the
 * keeping is tried again, and goes once a write works.
 */
export function UnkeptEditsNotice() {
  const t = useI18n((s) => s.t);
  const desktopText = useI18n((s) => s.desktopText);
  const unkept = useKeptEditsStore((s) => s.unkept);
  if (unkept === null) return null;
  const names = unkept.filePaths.map(fileNameOf);
  return (
    <section className="plx-app-notice plx-unkept-edits" role="alert">
      <Icon icon={TriangleAlert} size="sm" />
      <div className="plx-unkept-edits-body">
        <p className="plx-unkept-edits-text">{t(countKey("keptEdits.notKept", names.length), listText(names), desktopText(unkept.reason))}</p>
        <p className="plx-unkept-edits-hint">{t("keptEdits.notKeptHint")}</p>
      </div>
    </section>
  );
}
