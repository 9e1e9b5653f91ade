import type { LucideIcon } from "lucide-react";

/** A button that a page adds before or after the edit buttons of a detail toolbar (or its More menu, when folded). */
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
