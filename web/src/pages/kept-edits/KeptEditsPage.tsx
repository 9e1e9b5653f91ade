import { CheckCheck, FilePen } from "lucide-react";
import { DocumentListPage, EmptyState, FileListItem, fileNameOf, ListPaneBody, PaneHeader } from "../../components";
import { useI18n } from "../../i18n";
import { situationWords } from "./kept-edits-rules";
import { KeptEditDetail } from "./KeptEditDetail";
import { useKeptEditsPage } from "./useKeptEditsPage";
import "./kept-edits.css";

export interface KeptEditsPageProps {
  active: boolean;
}

/**
 * The edits kept when Penlore last ended, opened again: each in an editor of
 * its own, none replacing another, until it is saved or discarded.
 */
export function KeptEditsPage({ active }: KeptEditsPageProps) {
  const t = useI18n((s) => s.t);
  const { entries, shown, show, situations, found } = useKeptEditsPage();
  const words = (id: number) => {
    const situation = situations.get(id);
    if (!situation) return null;
    const [key, ...args] = situationWords(situation);
    return t(key, ...args);
  };
  return (
    <DocumentListPage
      panelKey="kept-edits"
      header={<PaneHeader icon={FilePen} title={t("keptEdits.title")} />}
      list={
        <ListPaneBody>
          {entries.map(({ id, edit }) => (
            <FileListItem
              key={id}
              title={fileNameOf(edit.file_path)}
              subtitle={words(id)}
              preview={edit.file_path}
              active={id === shown}
              onClick={() => show(id)}
            />
          ))}
        </ListPaneBody>
      }
      detail={
        entries.length === 0 ? null : (
          <>
            {entries.map((entry) => (
              <KeptEditDetail key={entry.id} entry={entry} selected={entry.id === shown} active={active} onSituation={found} onShow={show} />
            ))}
          </>
        )
      }
      emptyDetail={<EmptyState full icon={CheckCheck} title={t("keptEdits.empty")} description={t("keptEdits.emptyHint")} />}
    />
  );
}
