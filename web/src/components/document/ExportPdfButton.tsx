import { Printer } from "lucide-react";
import { useRef, useState, type MouseEvent } from "react";
import { useI18n } from "../../i18n";
import { Icon } from "../Icon";
import { exportDocumentAsPdf } from "./print-export";

export interface ExportPdfButtonProps {
  content: string;
  filePath?: string;
  title?: string;
  /** Called when the export has finished (the menu closes). */
  onDone?: () => void;
}

/** The "Export PDF" menu item: prints the document through the shell's print dialog. */
export function ExportPdfButton({ content, filePath, title, onDone }: ExportPdfButtonProps) {
  const t = useI18n((s) => s.t);
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);
  const blank = content.trim() === "";

  const onClick = async (event: MouseEvent) => {
    event.stopPropagation();
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(true);
    try {
      await exportDocumentAsPdf({ content, filePath, title });
    } catch (error) {
      console.error("PDF export failed:", error);
    } finally {
      runningRef.current = false;
      setRunning(false);
      onDone?.();
    }
  };

  return (
    <button
      type="button"
      className="plx-menu-item plx-export-pdf-button"
      disabled={running || blank}
      onClick={(e) => void onClick(e)}
    >
      <Icon icon={Printer} size="xs" />
      {t("common.exportPdf")}
    </button>
  );
}
