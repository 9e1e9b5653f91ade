import type { LucideIcon } from "lucide-react";
import type { CSSProperties } from "react";

export type IconSize = "dot" | "2xs" | "xs" | "sm" | "md" | "lg" | "xl" | "result" | "empty" | "empty-lg" | "hero";

export type IconTone =
  | "current"
  | "muted"
  | "secondary"
  | "empty"
  | "accent"
  | "success"
  | "green"
  | "warning"
  | "yellow"
  | "danger"
  | "purple"
  | "pink"
  | "blue"
  | "gray"
  | "teal";

export interface IconProps {
  icon: LucideIcon;
  size?: IconSize;
  tone?: IconTone;
  /**
   * Turns: the brief acknowledgement of a click (useClickSpin), never the
   * sign of work under way, which stands still (styles/base.css says why).
   */
  turn?: boolean;
  /** Any fill but "none" fills the shape with the current colour. */
  fill?: string;
  /** Gives the icon the image role with this title; without it the icon is decorative. */
  title?: string;
  className?: string;
  style?: CSSProperties;
}

/** Every icon of both windows: a line drawing sized and tinted by the design tokens. */
export function Icon({ icon: Shape, size = "sm", tone = "current", turn = false, fill, title, className, style }: IconProps) {
  const classes = ["plx-icon", `plx-icon-size-${size}`];
  if (tone !== "current") classes.push(`plx-icon-tone-${tone}`);
  if (turn) classes.push("plx-icon-turn");
  if (className) classes.push(className);
  const filled = fill !== undefined && fill !== "none";
  return (
    <Shape
      className={classes.join(" ")}
      style={style}
      data-filled={filled ? "true" : undefined}
      aria-hidden={title ? undefined : true}
      role={title ? "img" : undefined}
      aria-label={title}
    >
      {title ? <title>{title}</title> : null}
    </Shape>
  );
}
