import type { LucideIcon } from "lucide-react";
import { ChevronLeft, Columns2, Pencil, RefreshCw, Save, X } from "lucide-react";
import type { ReactNode } from "react";
import { useI18n } from "../../i18n";
import { useClickSpin } from "../controls/ActionButton";
import { Icon } from "../Icon";
import { labelWithShortcut, matchesAccelerator, useShortcuts, type ShortcutId } from "../services";
import { ToolbarButton } from "./ToolbarButton";
import { useToolbarKeys } from "./useToolbarKeys";

/** A button that a page adds before or after the edit buttons. */
export interface ToolbarAction {
  /** "delete" answers the delete shortcut, "copy" the copy shortcut. */
  key: string;
  title: string;
  icon: LucideIcon;
  onClick: () => void;
  tone?: "danger" | "success";
  hidden?: boolean;
  disabled?: boolean;
}

export interface FileDetailToolbarProps {
  title?: ReactNode;
  /** Tooltip of the title. */
  titleText?: string;
  onBack?: () => void;
  onTitleClick?: () => void;
  titleClickLabel?: string;
  titleEmphasis?: boolean;
  /** Badges that belong to the title (shown beside it, or under it in a narrow pane). */
  titleBadges?: ReactNode;
  /** After the refresh button: as a rule the `FavoriteToggle`. */
  metadata?: ReactNode;
  onRefresh?: () => void;
  refreshDisabled?: boolean;
  editing?: boolean;
  onEdit?: () => void;
  onSave?: () => void;
  onCancel?: () => void;
  editTitle?: string;
  saveTitle?: string;
  cancelTitle?: string;
  cancelIcon?: LucideIcon;
  splitPreview?: boolean;
  onToggleSplitPreview?: () => void;
  editDisabled?: boolean;
  saveDisabled?: boolean;
  saveTone?: "success" | "accent";
  actionsBeforeEdit?: ToolbarAction[];
  actionsAfterEdit?: ToolbarAction[];
  /** At the end: as a rule the `FileMoreMenu`. */
  more?: ReactNode;
  density?: "default" | "compact";
  /** The page is shown: the shortcuts work. */
  active?: boolean;
}

const ACTION_SHORTCUT: Record<string, ShortcutId> = { delete: "delete_selected", copy: "copy_selected" };

/** The bar over a detail pane: back, title, refresh, page actions, edit/save/cancel, more. */
export function FileDetailToolbar(props: FileDetailToolbarProps) {
  const {
    title,
    titleText,
    onBack,
    onTitleClick,
    titleClickLabel,
    titleEmphasis = false,
    titleBadges,
    metadata,
    onRefresh,
    refreshDisabled = false,
    editing = false,
    onEdit,
    onSave,
    onCancel,
    editTitle,
    saveTitle,
    cancelTitle,
    cancelIcon = X,
    splitPreview = false,
    onToggleSplitPreview,
    editDisabled = false,
    saveDisabled = false,
    saveTone = "success",
    actionsBeforeEdit = [],
    actionsAfterEdit = [],
    more,
    density = "default",
    active = true,
  } = props;
  const t = useI18n((s) => s.t);
  const shortcuts = useShortcuts();
  const spin = useClickSpin();
  const visible = (actions: ToolbarAction[]) => actions.filter((a) => !a.hidden);
  const shortcutOf = (action: ToolbarAction) => {
    const id = ACTION_SHORTCUT[action.key];
    return id ? shortcuts[id] : undefined;
  };

  useToolbarKeys(active, (event) => {
    if (!editing && onRefresh && !refreshDisabled && matchesAccelerator(event, shortcuts.refresh_selected)) {
      onRefresh();
    } else if (editing && onToggleSplitPreview && matchesAccelerator(event, shortcuts.toggle_split_preview)) {
      onToggleSplitPreview();
    } else if (!editing && onEdit && !editDisabled && matchesAccelerator(event, shortcuts.edit_selected)) {
      onEdit();
    } else {
      const action = [...actionsBeforeEdit, ...actionsAfterEdit].find((a) => {
        const shortcut = shortcutOf(a);
        return !a.hidden && !a.disabled && shortcut !== undefined && matchesAccelerator(event, shortcut);
      });
      if (!action) return false;
      action.onClick();
    }
    return true;
  });

  const actionButtons = (actions: ToolbarAction[]) =>
    visible(actions).map((action) => (
      <ToolbarButton
        key={action.key}
        label={labelWithShortcut(action.title, shortcutOf(action))}
        tone={action.tone}
        disabled={action.disabled}
        onClick={action.onClick}
      >
        <Icon icon={action.icon} />
      </ToolbarButton>
    ));
  const hasEditButtons = Boolean(onEdit || onSave || onCancel);
  // A shortened title still shows whole in its tooltip, above the click hint.
  const titleTip = [titleText, titleClickLabel].filter(Boolean).join("\n") || undefined;

  const titleElement = (
    <div
      className="plx-file-detail-title"
      title={titleTip}
      data-emphasis={titleEmphasis ? "true" : "false"}
      data-clickable={onTitleClick ? "true" : "false"}
      role={onTitleClick ? "button" : undefined}
      tabIndex={onTitleClick ? 0 : undefined}
      onClick={onTitleClick}
      onKeyDown={onTitleClick ? (e) => e.key === "Enter" && onTitleClick() : undefined}
    >
      {title}
    </div>
  );

  return (
    <div className="plx-file-detail-toolbar" data-density={density}>
      {onBack ? (
        <ToolbarButton label={t("common.back")} onClick={onBack}>
          <Icon icon={ChevronLeft} />
        </ToolbarButton>
      ) : null}
      {titleBadges ? (
        <div className="plx-file-detail-heading">
          {titleElement}
          <div className="plx-file-detail-badges">{titleBadges}</div>
        </div>
      ) : (
        titleElement
      )}
      <div className="plx-file-detail-actions">
        {onRefresh && !editing ? (
          <ToolbarButton
            label={labelWithShortcut(t("common.refresh"), shortcuts.refresh_selected)}
            disabled={refreshDisabled}
            onClick={() => {
              spin.start();
              onRefresh();
            }}
          >
            <Icon icon={RefreshCw} spin={spin.on} />
          </ToolbarButton>
        ) : null}
        {metadata}
        {actionButtons(actionsBeforeEdit)}
        {onToggleSplitPreview && editing ? (
          <ToolbarButton
            label={labelWithShortcut(t(splitPreview ? "common.hideSplitPreview" : "common.splitPreview"), shortcuts.toggle_split_preview)}
            tone={splitPreview ? "accent" : undefined}
            pressed={splitPreview}
            onClick={onToggleSplitPreview}
          >
            <Icon icon={Columns2} />
          </ToolbarButton>
        ) : null}
        {hasEditButtons && editing && onCancel ? (
          <ToolbarButton label={cancelTitle ?? t("common.cancel")} onClick={onCancel}>
            <Icon icon={cancelIcon} />
          </ToolbarButton>
        ) : null}
        {hasEditButtons && editing && onSave ? (
          <ToolbarButton label={saveTitle ?? t("common.save")} tone={saveTone} disabled={saveDisabled} onClick={onSave}>
            <Icon icon={Save} />
          </ToolbarButton>
        ) : null}
        {hasEditButtons && !editing && onEdit ? (
          <ToolbarButton
            label={labelWithShortcut(editTitle ?? t("common.edit"), shortcuts.edit_selected)}
            disabled={editDisabled}
            onClick={onEdit}
          >
            <Icon icon={Pencil} />
          </ToolbarButton>
        ) : null}
        {actionButtons(actionsAfterEdit)}
        {more}
      </div>
    </div>
  );
}
