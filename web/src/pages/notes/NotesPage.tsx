import { FileText, Plus } from "lucide-react";
import {
  DocumentListPage,
  EmptyState,
  ListDocumentView,
  NoteComposer,
  PagedFileRow,
  PagedListBody,
  PaneTabHeader,
  RefreshButton,
} from "../../components";
import { useI18n, useRerenderEvery } from "../../i18n";
import { displayAccelerator, useShortcuts } from "../../shortcuts";
import { NOTES_TABS } from "./note-rules";
import { attachmentPasteHandler } from "./pasted-files";
import { useNotesPage } from "./useNotesPage";

export interface NotesPageProps {
  /** The page is the one shown. */
  active: boolean;
  /** Raised by the root view to put the focus into the composer. */
  focusTrigger?: number;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

/** The user's own notes: quick scratch notes and titled documents, with a composer above each list. */
export function NotesPage({ active, focusTrigger = 0 }: NotesPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
  const shortcuts = useShortcuts();
  const page = useNotesPage(active, focusTrigger);
  const { documents, composer, manual } = page;
  const { list, detail, path } = documents;

  return (
    <DocumentListPage
      panelKey="notes"
      header={
        <PaneTabHeader
          tabs={NOTES_TABS.map((info) => ({ id: info.id, label: t(info.label), icon: info.icon }))}
          active={page.tab}
          onChange={(id) => void page.switchTab(id)}
          actions={<RefreshButton onClick={documents.refresh} />}
        />
      }
      aboveList={
        <NoteComposer
          showTitle={manual}
          title={composer.title}
          onTitleChange={composer.setTitle}
          titlePlaceholder={t("notes.placeholderTitle")}
          note={composer.note}
          onNoteChange={composer.setNote}
          notePlaceholder={t(manual ? "notes.placeholderManual" : "notes.placeholderScratch")}
          textareaRef={composer.ref}
          locked={composer.saving}
          disabled={!composer.canSend}
          helperText={t(composer.saving ? "notes.saving" : "notes.enterToSave")}
          showHelper
          onKeyDown={composer.onKeyDown}
          onCompositionStart={() => composer.setComposing(true)}
          onCompositionEnd={() => composer.setComposing(false)}
          onPaste={attachmentPasteHandler(composer.attach, composer.acceptsPaste)}
          onSubmit={() => void composer.create()}
        />
      }
      list={
        <PagedListBody
          list={list}
          loadingText={t("notes.loading")}
          empty={
            <EmptyState
              compact
              icon={FileText}
              title={t("notes.noNotes", t(page.tabInfo.label))}
              description={t(manual ? "notes.docsHint" : "notes.useInputAbove")}
            />
          }
        >
          {list.files.map((entry) => (
            <PagedFileRow key={entry.path} entry={entry} list={list} detail={detail} title={entry.name} />
          ))}
        </PagedListBody>
      }
      detail={
        path ? (
          <ListDocumentView
            model={documents}
            active={active}
            sourceType="note"
            editTitle={t("notes.edit")}
            saveTitle={t("notes.save")}
            onPaste={attachmentPasteHandler(page.attachToEdit)}
            textareaRef={page.editorRef}
          />
        ) : null
      }
      emptyDetail={
        <EmptyState
          full
          icon={Plus}
          title={t("notes.selectOrCreate")}
          description={t("notes.cmdN", displayAccelerator(shortcuts.quick_note))}
        />
      }
    />
  );
}
