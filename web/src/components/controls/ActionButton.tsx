import { RefreshCw, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState, type ButtonHTMLAttributes, type MouseEvent, type ReactNode } from "react";
import { Icon, type IconSize, type IconTone } from "../Icon";

/** The icon that turns for a moment after each click. */
export const REFRESH_ICON = RefreshCw;
export const REFRESH_SPIN_MS = 2000;

export type ActionButtonVariant = "primary" | "secondary" | "ghost" | "toolbar" | "icon" | "menu";
export type ControlTone = "default" | "accent" | "danger" | "muted" | "success" | "warning";

const VARIANT_CLASS: Record<ActionButtonVariant, string> = {
  primary: "plx-button-primary",
  secondary: "plx-button-secondary",
  ghost: "plx-button-ghost",
  toolbar: "plx-toolbar-button",
  icon: "plx-icon-button",
  menu: "plx-menu-item",
};

export interface ActionButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  variant?: ActionButtonVariant;
  tone?: ControlTone;
  icon?: LucideIcon;
  iconSize?: IconSize;
  iconTone?: IconTone;
  iconFill?: string;
  /** Full width. */
  block?: boolean;
  type?: "button" | "submit" | "reset";
  children?: ReactNode;
}

/**
 * The button of every page: a look (`variant`), a colour (`tone`) and an
 * optional icon before the content. With the refresh icon, every click that
 * its handler does not cancel turns the icon for two seconds.
 */
export function ActionButton({
  variant = "secondary",
  tone = "default",
  icon,
  iconSize = "xs",
  iconTone = "current",
  iconFill,
  block = false,
  type = "button",
  className,
  onClick,
  children,
  ...rest
}: ActionButtonProps) {
  const spinning = useClickSpin();
  const classes = [VARIANT_CLASS[variant]];
  if (tone !== "default") classes.push(`plx-control-tone-${tone}`);
  if (block) classes.push("plx-control-block");
  if (className) classes.push(className);

  const handleClick = (event: MouseEvent<HTMLButtonElement>) => {
    onClick?.(event);
    if (icon === REFRESH_ICON && !event.defaultPrevented) spinning.start();
  };

  return (
    <button {...rest} type={type} className={classes.join(" ")} onClick={handleClick}>
      {icon ? <Icon icon={icon} size={iconSize} tone={iconTone} turn={spinning.on} fill={iconFill} /> : null}
      {children}
    </button>
  );
}

/** A two-second turn that a new start restarts; cancelled when the owner goes away. */
export function useClickSpin(durationMs = REFRESH_SPIN_MS): { on: boolean; start: () => void } {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const start = () => {
    if (timer.current) clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setOn(false);
    }, durationMs);
  };
  return { on, start };
}
