import { LoaderCircle, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Icon, type IconSize, type IconTone } from "../Icon";

export interface EmptyStateProps {
  icon?: LucideIcon;
  iconSize?: IconSize;
  iconTone?: IconTone;
  title?: ReactNode;
  description?: ReactNode;
  /** Extra content below the description (a button, a hint). */
  children?: ReactNode;
  /** Fills the whole area (a detail side with nothing selected). */
  full?: boolean;
  /** Less space around the content. */
  compact?: boolean;
}

/** Centred icon, title, description and extra content, each only when given. */
export function EmptyState({
  icon,
  iconSize = "empty",
  iconTone = "empty",
  title,
  description,
  children,
  full = false,
  compact = false,
}: EmptyStateProps) {
  const classes = ["plx-empty-state"];
  if (full) classes.push("plx-empty-state-full");
  if (compact) classes.push("plx-empty-state-compact");
  return (
    <div className={classes.join(" ")}>
      {icon ? <Icon icon={icon} size={iconSize} tone={iconTone} /> : null}
      {title ? <div className="plx-empty-state-title">{title}</div> : null}
      {description ? <div className="plx-empty-state-description">{description}</div> : null}
      {children}
    </div>
  );
}

export interface LoadingStateProps {
  text?: ReactNode;
  /** A small loader beside the text, aligned left (inside lists); else large and centred. */
  compact?: boolean;
}

/**
 * A still loader: loads that take long are the ones beside the start-up work
 * (the index's first pass), and an icon turning all that while would take
 * the processors that work needs to paint it.
 */
export function LoadingState({ text, compact = false }: LoadingStateProps) {
  return (
    <div className={`plx-loading ${compact ? "plx-loading-compact" : "plx-loading-full"}`} role="status">
      <Icon icon={LoaderCircle} size={compact ? "sm" : "empty"} tone="accent" />
      {text ? <span>{text}</span> : null}
    </div>
  );
}

export type BadgeTone = "accent" | "danger" | "muted" | "success" | "warning";

export interface BadgeProps {
  children?: ReactNode;
  tone?: BadgeTone;
  /** Hover text. */
  title?: string;
}

/** A small inline label ("Missing", a model, a count). */
export function Badge({ children, tone = "muted", title }: BadgeProps) {
  return (
    <span className="plx-badge" data-tone={tone} title={title}>
      {children}
    </span>
  );
}
