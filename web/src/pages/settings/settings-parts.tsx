import { Check, Copy, X, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, type MouseEvent, type ReactNode } from "react";
import { showToast, toastError } from "../../components/toast";
import { ActionButton, Icon, isComposingKey, useCopyFeedback, type IconTone } from "../../components";
import { t } from "../../i18n";

// The building blocks of the settings page: rows, the switch, the segmented
// choice, the copy-value button, the dialog, and the page's copy routine.

export type StatusTone = "default" | "success" | "warning" | "muted" | "danger";

export interface SettingsRowProps {
  icon: LucideIcon;
  iconTone?: IconTone;
  title: ReactNode;
  description?: ReactNode;
  status?: ReactNode;
  statusTone?: StatusTone;
  /** The controls on the right. */
  children?: ReactNode;
  /** Lets the controls wrap under each other in a narrow window. */
  wrapControls?: boolean;
  /** The indented block under the row (a field, a path, a guide). */
  inset?: ReactNode;
  /** Names the row for tests and assistive technology. */
  rowId?: string;
}

export function SettingsRow({
  icon,
  iconTone = "accent",
  title,
  description,
  status,
  statusTone = "default",
  children,
  wrapControls = false,
  inset,
  rowId,
}: SettingsRowProps) {
  return (
    <div className="plx-settings-row" data-row={rowId}>
      <div className="plx-settings-row-line">
        <span className="plx-settings-row-icon">
          <Icon icon={icon} tone={iconTone} />
        </span>
        <div className="plx-settings-row-text">
          <div className="plx-settings-row-title">{title}</div>
          {description ? <div className="plx-settings-row-desc">{description}</div> : null}
          {status ? (
            <div className="plx-settings-row-status" data-tone={statusTone}>
              {status}
            </div>
          ) : null}
        </div>
        <div className="plx-settings-row-controls" data-wrap={wrapControls ? "true" : "false"}>
          {children}
        </div>
      </div>
      {inset ? <div className="plx-settings-row-inset">{inset}</div> : null}
    </div>
  );
}

export function SettingsDivider() {
  return <div className="plx-settings-divider" role="separator" />;
}

export interface ToggleSwitchProps {
  enabled: boolean;
  onToggle: () => void;
  label: string;
}

/** Shows on or off and reports clicks; it keeps no state of its own. */
export function ToggleSwitch({ enabled, onToggle, label }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={enabled}
      aria-label={label}
      className="plx-switch"
      data-enabled={enabled ? "true" : "false"}
      onClick={onToggle}
    >
      <span className="plx-switch-thumb" />
    </button>
  );
}

export { SegmentedChoice, type SegmentedChoiceProps } from "../../components";

export interface SettingsFieldProps {
  value: string;
  onChange: (value: string) => void;
  label: string;
  placeholder?: string;
  disabled?: boolean;
  /** Enter, unless an input method is composing. */
  onEnter?: () => void;
  onEscape?: () => void;
  /** The field loses the focus. */
  onLeave?: () => void;
}

/** A monospaced text field that takes the focus when it appears. */
export function SettingsField({ value, onChange, label, placeholder, disabled, onEnter, onEscape, onLeave }: SettingsFieldProps) {
  const composing = useRef(false);
  return (
    <input
      className="plx-settings-field plx-mono-text"
      autoFocus
      spellCheck={false}
      aria-label={label}
      placeholder={placeholder}
      disabled={disabled}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      onCompositionStart={() => (composing.current = true)}
      onCompositionEnd={() => (composing.current = false)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && !isComposingKey(event, composing.current)) {
          event.preventDefault();
          onEnter?.();
        } else if (event.key === "Escape") {
          event.preventDefault();
          onEscape?.();
        }
      }}
      onBlur={onLeave}
    />
  );
}

export interface CopyValueButtonProps {
  value: string;
  copied: boolean;
  onCopy: () => void;
}

/** The value cut with an ellipsis after a copy icon, which turns into a check while copied. */
export function CopyValueButton({ value, copied, onCopy }: CopyValueButtonProps) {
  return (
    <button type="button" className="plx-settings-copy-value" title={t("common.clickToCopy")} onClick={onCopy}>
      <Icon icon={copied ? Check : Copy} size="xs" tone={copied ? "success" : "muted"} />
      <span className="plx-settings-copy-value-text">{value}</span>
    </button>
  );
}

export interface SettingsModalProps {
  icon: LucideIcon;
  title: string;
  width: "md" | "lg";
  /** Buttons in the header, before the close button. */
  actions?: ReactNode;
  onClose: () => void;
  /** Shown as one muted line when there is no body. */
  emptyText?: string;
  children?: ReactNode;
}

/**
 * A dimmed backdrop with a centred box, which takes the keyboard focus while
 * it is open (and gives it back when it closes); Escape and a click on the
 * backdrop itself close it.
 */
export function SettingsModal({ icon, title, width, actions, onClose, emptyText, children }: SettingsModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    box.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
      event.preventDefault();
      close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      if (before?.isConnected) before.focus();
    };
  }, []);
  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  const empty = children === null || children === undefined || children === false;
  return (
    <div className="plx-settings-modal-backdrop" onClick={onBackdrop}>
      <div ref={box} className="plx-settings-modal" data-width={width} role="dialog" aria-modal="true" aria-label={title} tabIndex={-1}>
        <div className="plx-settings-modal-head">
          <Icon icon={icon} tone="accent" />
          <span className="plx-settings-modal-title">{title}</span>
          <div className="plx-settings-modal-actions">
            {actions}
            <ActionButton variant="icon" icon={X} title={t("common.close")} aria-label={t("common.close")} onClick={onClose} />
          </div>
        </div>
        <div className="plx-settings-modal-body">
          {empty ? <div className="plx-muted-text">{emptyText}</div> : children}
        </div>
      </div>
    </div>
  );
}

export type CopiedKey = "cliCommand" | "syncDir" | "gitRemote" | "syncLogs";

const COPY_TOASTS: Partial<Record<CopiedKey, () => string>> = {
  cliCommand: () => t("settings.cliCommandCopied"),
  syncLogs: () => t("settings.syncLogsCopied"),
};

export interface CopyRoutine {
  copied: string | null;
  copy: (text: string, key: CopiedKey) => Promise<void>;
}

/**
 * Writes a text to the system clipboard, marks its key as copied for 1.5 s
 * and says so; an empty text does nothing, a failure is an error toast.
 */
export function useCopyRoutine(): CopyRoutine {
  const feedback = useCopyFeedback({ failure: "common.errorToast" });
  const copy = useCallback(
    async (text: string, key: CopiedKey) => {
      if (text === "") return;
      if (await feedback.copy(text, key)) showToast((COPY_TOASTS[key] ?? (() => t("common.copied")))());
    },
    [feedback.copy],
  );
  return { copied: feedback.copied, copy };
}

export { toastError };
