import { CircleCheck, CircleX, Code, Download, File, FileText, FolderOpen, Image, X, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invoke, listen, type DroppedFiles, type ImportResult, type UnlistenFn } from "../../bridge";
import { countKey, desktopText, useI18n } from "../../i18n";
import { useAppStore } from "../../stores";
import { Icon, type IconTone } from "../Icon";
import { canOpenInPlace, droppedFileName, fileSizeText, sizeLimitText } from "./drop-texts";

export interface DropZoneOverlayProps {
  /** Opens dropped files in place; answers whether it did. */
  onOpenDroppedFiles: (paths: string[]) => Promise<boolean>;
  /** Called after an import that stored at least one file. */
  onNavigateAfterImport: (result: ImportResult) => void;
}

const RESULT_SHOWN_MS = 5000;
const DEFAULT_LIMIT_KB = 2048;

const CATEGORY_ICONS: Record<string, [LucideIcon, IconTone]> = {
  Markdown: [FileText, "accent"],
  Image: [Image, "success"],
  Code: [Code, "warning"],
  Document: [File, "purple"],
};


/**
 * Files dragged onto the window: a full-window layer that offers to open one
 * text file in place or to import the files, and afterwards a card with the
 * import's result.
 */
export function DropZoneOverlay({ onOpenDroppedFiles, onNavigateAfterImport }: DropZoneOverlayProps) {
  const t = useI18n((s) => s.t);
  const limitKb = useAppStore((s) => s.settings?.import_file_size_limit_kb ?? DEFAULT_LIMIT_KB);
  const [dragging, setDragging] = useState(false);
  const [pending, setPending] = useState<DroppedFiles | null>(null);
  const [importing, setImporting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [result, setResult] = useState<ImportResult | null>(null);
  const resultTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;

  // Each result is shown for its own five seconds; a newer one ends the older one's timer.
  const showResult = (shown: ImportResult) => {
    clearTimeout(resultTimer.current);
    setResult(shown);
    resultTimer.current = setTimeout(() => setResult(null), RESULT_SHOWN_MS);
  };
  const showResultRef = useRef(showResult);
  showResultRef.current = showResult;

  useEffect(() => {
    const subscriptions: Promise<UnlistenFn>[] = [
      listen("window-file-drag-enter", () => setDragging(true)),
      listen("window-file-drag-leave", () => {
        if (!pendingRef.current) setDragging(false);
      }),
      listen("window-file-drop", (e) => {
        setDragging(false);
        const paths = Array.isArray(e.payload?.paths) ? e.payload.paths : [];
        const errors = Array.isArray(e.payload?.errors) ? e.payload.errors : [];
        if (paths.length > 0) setPending({ paths, errors });
        else if (errors.length > 0) showResultRef.current({ success: false, imported: [], errors });
      }),
    ];
    return () => {
      for (const subscription of subscriptions) subscription.then((stop) => void stop(), () => {});
    };
  }, []);
  useEffect(() => () => clearTimeout(resultTimer.current), []);

  const busy = importing || opening;
  const visible = dragging || pending !== null;

  const cancel = () => {
    if (!busy) setPending(null);
  };

  const importFiles = async () => {
    if (!pending) return;
    setImporting(true);
    const dropErrors = pending.errors;
    try {
      const answer = await invoke("import_files", { paths: pending.paths });
      const errors = [...answer.errors, ...dropErrors];
      const shown = { ...answer, success: answer.success && errors.length === 0, errors };
      showResult(shown);
      if (answer.imported.length > 0) onNavigateAfterImport(shown);
    } catch (error) {
      showResult({ success: false, imported: [], errors: [errorText(error), ...dropErrors] });
    } finally {
      setImporting(false);
      setPending(null);
    }
  };

  const openFile = async () => {
    if (!pending) return;
    setOpening(true);
    try {
      if (await onOpenDroppedFiles(pending.paths)) setPending(null);
    } finally {
      setOpening(false);
    }
  };

  return (
    <>
      {visible ? (
        <div className="plx-drop-layer" data-testid="drop-overlay" onClick={cancel}>
          <div className="plx-drop-card" onClick={(e) => e.stopPropagation()}>
            <div className="plx-drop-head">
              <div className="plx-drop-tile">
                <Icon icon={Download} size="xl" tone="accent" />
              </div>
              <div className="plx-drop-head-text">
                <div className="plx-drop-title">{t("dropzone.title")}</div>
                <div className="plx-drop-text">{t("dropzone.chooseMode")}</div>
              </div>
              {pending ? (
                <button type="button" className="plx-icon-button" aria-label={t("common.close")} disabled={busy} onClick={cancel}>
                  <Icon icon={X} size="sm" />
                </button>
              ) : null}
            </div>
            {pending ? (
              <PendingDrop
                pending={pending}
                importing={importing}
                opening={opening}
                limitText={sizeLimitText(limitKb)}
                onOpen={() => void openFile()}
                onImport={() => void importFiles()}
              />
            ) : (
              <div className="plx-drop-waiting">
                <div className="plx-drop-waiting-title">{t("dropzone.dropToChoose")}</div>
                <div className="plx-drop-text">{t("dropzone.dragHint")}</div>
              </div>
            )}
          </div>
        </div>
      ) : null}
      {!visible && result ? <ImportResultCard result={result} onClose={() => setResult(null)} /> : null}
    </>
  );
}

interface PendingDropProps {
  pending: DroppedFiles;
  importing: boolean;
  opening: boolean;
  limitText: string;
  onOpen: () => void;
  onImport: () => void;
}

function PendingDrop({ pending, importing, opening, limitText, onOpen, onImport }: PendingDropProps) {
  const t = useI18n((s) => s.t);
  // Items that are not local paths still count: the user dropped them.
  const count = pending.paths.length + pending.errors.length;
  const offerOpen = count === 1 && canOpenInPlace(pending.paths);
  const busy = importing || opening;

  return (
    <div className="plx-drop-body">
      <div className="plx-drop-summary">
        {count === 1 ? (
          <>
            <div className="plx-drop-summary-title">{droppedFileName(pending.paths[0])}</div>
            <div className="plx-drop-text">{t("dropzone.singleFileHint")}</div>
          </>
        ) : (
          <>
            <div className="plx-drop-summary-title">{t("dropzone.multiFileTitle", count)}</div>
            <div className="plx-drop-text">{t("dropzone.multiFileHint")}</div>
          </>
        )}
      </div>
      <div className="plx-drop-actions" data-columns={offerOpen ? "2" : "1"}>
        {offerOpen ? (
          <button type="button" className="plx-drop-action" data-action="open" disabled={busy} onClick={onOpen}>
            <Icon icon={FolderOpen} size="lg" tone="accent" />
            <span className="plx-drop-action-label">{opening ? t("dropzone.opening") : t("dropzone.openAction")}</span>
            <span className="plx-drop-text">{t("dropzone.openDesc")}</span>
          </button>
        ) : null}
        <button type="button" className="plx-drop-action" data-action="import" disabled={busy} onClick={onImport}>
          <Icon icon={Download} size="lg" tone="success" />
          <span className="plx-drop-action-label">{importing ? t("dropzone.importing") : t("dropzone.importAction")}</span>
          <span className="plx-drop-text">{t("dropzone.importDesc")}</span>
        </button>
      </div>
      <div className="plx-drop-hints">
        <div>{t("dropzone.routeHint")}</div>
        <div>{t("dropzone.sizeLimit", limitText)}</div>
      </div>
    </div>
  );
}

function ImportResultCard({ result, onClose }: { result: ImportResult; onClose: () => void }) {
  const t = useI18n((s) => s.t);
  const failed = result.errors.length > 0;
  return (
    <div className="plx-drop-result" data-testid="import-result" role="status">
      <div className="plx-drop-result-head">
        <Icon icon={failed ? CircleX : CircleCheck} size="md" tone={failed ? "danger" : "success"} />
        <span className="plx-drop-result-title">
          {result.imported.length > 0 ? t(countKey("dropzone.imported", result.imported.length), result.imported.length) : t("dropzone.importFailed")}
        </span>
        <button type="button" className="plx-icon-button" aria-label={t("common.close")} onClick={onClose}>
          <Icon icon={X} size="sm" />
        </button>
      </div>
      <div className="plx-drop-result-body">
        {result.imported.map((file) => {
          const [icon, tone] = CATEGORY_ICONS[file.category] ?? [File, "secondary"];
          return (
            <div key={file.dest_path} className="plx-drop-result-row">
              <Icon icon={icon} size="sm" tone={tone} />
              <div className="plx-drop-result-names">
                <div className="plx-drop-result-name">{file.original_name}</div>
                <div className="plx-drop-result-dest">→ {file.dest_path}</div>
              </div>
              <span className="plx-drop-result-size">{fileSizeText(file.size)}</span>
            </div>
          );
        })}
        {result.errors.map((error, i) => (
          <div key={i} className="plx-drop-result-row" data-tone="danger">
            <Icon icon={X} size="2xs" tone="danger" />
            <div className="plx-drop-result-error">{desktopText(error)}</div>
          </div>
        ))}
      </div>
    </div>
  );
}
