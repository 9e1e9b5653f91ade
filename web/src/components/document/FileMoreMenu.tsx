import { Check, Folder, Link, MoreHorizontal } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { useI18n } from "../../i18n";
import { Icon } from "../Icon";
import { labelWithShortcut, matchesAccelerator, useShortcuts, toastError } from "../services";
import { ExportPdfButton } from "./ExportPdfButton";
import type { ToolbarAction } from "./toolbar-action";
import { ToolbarButton } from "./ToolbarButton";
import { useCopyFeedback } from "./useCopyFeedback";
import { useToolbarKeys } from "./useToolbarKeys";

export interface FileMoreMenuProps {
  /** The document inside the repository... */
  relPath?: string | null;
  /** ...or its absolute path (wins over `relPath` for reveal and copy). */
  absolutePath?: string | null;
  canReveal?: boolean;
  canExportPdf?: boolean;
  /** The text Export PDF prints; blank hides the item. */
  exportContent?: string;
  exportTitle?: string;
  /** The page is shown: the more-actions shortcut toggles the menu. */
  active?: boolean;
  /** Toolbar buttons folded into the menu while the toolbar is too narrow for them (first in the menu). */
  actions?: ToolbarAction[];
}

async function absolutePathOf(relPath?: string | null, absolutePath?: string | null): Promise<string> {
  if (absolutePath) return absolutePath;
  if (relPath) return invoke("resolve_sync_path", { relPath });
  throw "No path";
}

/** The "more" menu of a detail toolbar: folded toolbar buttons, reveal, copy path, Export PDF. Absent when none applies. */
export function FileMoreMenu({
  relPath,
  absolutePath,
  canReveal = true,
  canExportPdf = true,
  exportContent = "",
  exportTitle,
  active = true,
  actions = [],
}: FileMoreMenuProps) {
  const t = useI18n((s) => s.t);
  const shortcuts = useShortcuts();
  const [opened, setOpened] = useState(false);
  const copy = useCopyFeedback({ successMessage: t("common.pathCopied") });
  const hasPath = Boolean(relPath || absolutePath);
  const showReveal = canReveal && hasPath;
  const showExport = canExportPdf && exportContent.trim() !== "";
  const available = actions.length > 0 || showReveal || hasPath || showExport;

  const anchor = useRef<HTMLSpanElement>(null);
  // A press outside the menu or Escape closes it.
  useEffect(() => {
    if (!opened) return;
    const onPress = (event: PointerEvent) => {
      if (!anchor.current?.contains(event.target as Node)) setOpened(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // Taken: the Escape that closes the menu does nothing else.
      event.preventDefault();
      setOpened(false);
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [opened]);

  useToolbarKeys(active && available, (event, fromField) => {
    if (fromField || !matchesAccelerator(event, shortcuts.more_actions)) return false;
    setOpened((o) => !o);
    return true;
  });

  if (!available) return null;

  const reveal = async () => {
    try {
      await invoke("reveal_external_file_in_finder", { filePath: await absolutePathOf(relPath, absolutePath) });
      setOpened(false);
    } catch (error) {
      toastError(error);
    }
  };

  const copyPath = async () => {
    let path: string;
    try {
      path = await absolutePathOf(relPath, absolutePath);
    } catch (error) {
      toastError(error);
      return;
    }
    if (await copy.copy(path, "path")) setOpened(false);
  };

  return (
    <span ref={anchor} className="plx-menu-anchor">
      <ToolbarButton
        label={labelWithShortcut(t("common.more"), shortcuts.more_actions)}
        pressed={opened}
        onClick={() => setOpened((o) => !o)}
      >
        <Icon icon={MoreHorizontal} />
      </ToolbarButton>
      {opened ? (
        <div className="plx-menu-popover plx-file-menu-popover" role="menu">
          {actions.map((action) => (
            <button
              key={action.key}
              type="button"
              role="menuitem"
              className="plx-menu-item"
              data-tone={action.tone}
              disabled={action.disabled}
              onClick={() => {
                setOpened(false);
                action.onClick();
              }}
            >
              <Icon icon={action.icon} size="xs" tone={action.tone} />
              {action.title}
            </button>
          ))}
          {showReveal ? (
            <button type="button" role="menuitem" className="plx-menu-item" onClick={() => void reveal()}>
              <Icon icon={Folder} size="xs" />
              {t("common.reveal")}
            </button>
          ) : null}
          {hasPath ? (
            <button type="button" role="menuitem" className="plx-menu-item" onClick={() => void copyPath()}>
              {copy.copied === "path" ? <Icon icon={Check} size="xs" tone="success" /> : <Icon icon={Link} size="xs" />}
              {t("common.copyPath")}
            </button>
          ) : null}
          {showExport ? (
            <ExportPdfButton
              content={exportContent}
              filePath={relPath || absolutePath || undefined}
              title={exportTitle}
              onDone={() => setOpened(false)}
            />
          ) : null}
        </div>
      ) : null}
    </span>
  );
}
