import { Tooltip } from "@mantine/core";
import type { ReactNode } from "react";

export interface ToolbarButtonProps {
  /** Tooltip and accessible label. */
  label: string;
  tone?: "accent" | "success" | "warning" | "danger";
  pressed?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  children: ReactNode;
}

/** An icon button of the detail toolbar, with its tooltip. */
export function ToolbarButton({ label, tone, pressed, disabled, onClick, children }: ToolbarButtonProps) {
  return (
    <Tooltip label={label} openDelay={400} withinPortal>
      <button
        type="button"
        className="plx-detail-icon-button"
        aria-label={label}
        aria-pressed={pressed}
        data-tone={tone}
        disabled={disabled}
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}
