import type { LucideIcon } from "lucide-react";
import { ChevronLeft, Columns2, Pencil, RefreshCw, Save, X } from "lucide-react";
import { cloneElement, isValidElement, useRef, type ReactElement, type ReactNode } from "react";
import { useI18n } from "../../i18n";
import { useClickSpin } from "../controls/ActionButton";
import { Icon } from "../Icon";
import { labelWithShortcut, matchesAccelerator, useShortcuts, type ShortcutId } from "../services";
import { FileMoreMenu, type FileMoreMenuProps } from "./FileMoreMenu";
import { ToolbarButton } from "./ToolbarButton";
import { useToolbarFold } from "./useToolbarFold";
import type { ToolbarAction } from "./toolbar-action";
import { useToolbarKeys } from "./useToolbarKeys";

export type { ToolbarAction } from "./toolbar-action";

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
  /** The edit key while editing: back into the edit's text, the caret where it was. */
  onReturnToEdit?: () => void;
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
    onReturnToEdit,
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
  const titleRef = useRef<HTMLDivElement>(null);
  const actionsRef = useRef<HTMLDivElement>(null);
  // Too narrow for every button: refresh, the page's actions and Edit go into the More menu.
  const folded = useToolbarFold(titleRef, actionsRef);
  const visible = (actions: ToolbarAction[]) => actions.filter((a) => !a.hidden);
  const shortcutOf = (action: ToolbarAction) => {
    const id = ACTION_SHORTCUT[action.key];
    return id ? shortcuts[id] : undefined;
  };

  // From a text field (the notes composer) only Edit acts: refresh, the
  // split preview and the page's actions (delete among them) wait until the
  // focus has left it. During an edit the edit key leads back into its text
  // (from the text itself it does nothing).
  useToolbarKeys(active, (event, fromField) => {
    if (!editing && onEdit && !editDisabled && matchesAccelerator(event, shortcuts.edit_selected)) {
      onEdit();
    } else if (editing && onReturnToEdit && matchesAccelerator(event, shortcuts.edit_selected)) {
      onReturnToEdit();
    } else if (fromField) {
      return false;
    } else if (!editing && onRefresh && !refreshDisabled && matchesAccelerator(event, shortcuts.refresh_selected)) {
      onRefresh();
    } else if (editing && onToggleSplitPreview && matchesAccelerator(event, shortcuts.toggle_split_preview)) {
      onToggleSplitPreview();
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

  const refresh = () => {
    spin.start();
    onRefresh?.();
  };
  const foldedActions: ToolbarAction[] = folded
    ? [
        ...(onRefresh && !editing
          ? [{ key: "refresh", title: t("common.refresh"), icon: RefreshCw, disabled: refreshDisabled, onClick: refresh }]
          : []),
        ...visible(actionsBeforeEdit),
        ...visible(actionsAfterEdit),
        // Last, so that the menu keeps the order it had before; Ctrl+E still edits.
        ...(onEdit && !editing
          ? [{ key: "edit", title: editTitle ?? t("common.edit"), icon: Pencil, disabled: editDisabled, onClick: onEdit }]
          : []),
      ]
    : [];
  const moreMenu =
    foldedActions.length === 0
      ? more
      : isValidElement(more) && more.type === FileMoreMenu
        ? cloneElement(more as ReactElement<FileMoreMenuProps>, { actions: foldedActions })
        : (
            <>
              {more}
              <FileMoreMenu active={active} actions={foldedActions} />
            </>
          );

  const titleElement = (
    <div
      ref={titleBadges ? undefined : titleRef}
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
    <div className="plx-file-detail-toolbar" data-density={density} data-folded={folded ? "true" : undefined}>
      {onBack ? (
        <ToolbarButton label={t("common.back")} onClick={onBack}>
          <Icon icon={ChevronLeft} />
        </ToolbarButton>
      ) : null}
      {titleBadges ? (
        <div ref={titleRef} className="plx-file-detail-heading">
          {titleElement}
          <div className="plx-file-detail-badges">{titleBadges}</div>
        </div>
      ) : (
        titleElement
      )}
      <div ref={actionsRef} className="plx-file-detail-actions">
        {onRefresh && !editing && !folded ? (
          <ToolbarButton
            label={labelWithShortcut(t("common.refresh"), shortcuts.refresh_selected)}
            disabled={refreshDisabled}
            onClick={refresh}
          >
            <Icon icon={RefreshCw} turn={spin.on} />
          </ToolbarButton>
        ) : null}
        {metadata}
        {folded ? null : actionButtons(actionsBeforeEdit)}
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
        {hasEditButtons && !editing && onEdit && !folded ? (
          <ToolbarButton
            label={labelWithShortcut(editTitle ?? t("common.edit"), shortcuts.edit_selected)}
            disabled={editDisabled}
            onClick={onEdit}
          >
            <Icon icon={Pencil} />
          </ToolbarButton>
        ) : null}
        {folded ? null : actionButtons(actionsAfterEdit)}
        {moreMenu}
      </div>
    </div>
  );
}
