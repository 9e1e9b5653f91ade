import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Icon } from "../Icon";

export interface PaneHeaderProps {
  icon?: LucideIcon;
  /** Fills the icon (a "current" mark). */
  iconFilled?: boolean;
  title: ReactNode;
  /** Right after the title: a count or a status badge. */
  extra?: ReactNode;
  /** On the right: buttons such as refresh. */
  actions?: ReactNode;
}

/** The header bar of a list pane. */
export function PaneHeader({ icon, iconFilled = false, title, extra, actions }: PaneHeaderProps) {
  return (
    <div className="plx-pane-header">
      {icon ? <Icon icon={icon} tone="accent" fill={iconFilled ? "currentColor" : undefined} /> : null}
      <span className="plx-pane-header-title">{title}</span>
      {extra}
      {actions ? <div className="plx-pane-header-actions">{actions}</div> : null}
    </div>
  );
}

export interface PaneTab<Id extends string> {
  id: Id;
  label: ReactNode;
  icon?: LucideIcon;
}

export interface PaneTabHeaderProps<Id extends string> {
  tabs: readonly PaneTab<Id>[];
  active: Id;
  onChange: (id: Id) => void;
  actions?: ReactNode;
  /** Names the tab list for assistive technology (a filter bar). */
  label?: string;
}

/** The header bar of a list pane with tabs; a click reports the tab's id. */
export function PaneTabHeader<Id extends string>({ tabs, active, onChange, actions, label }: PaneTabHeaderProps<Id>) {
  return (
    <div className="plx-pane-tab-header" role="tablist" aria-label={label}>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          aria-selected={tab.id === active}
          className="plx-pane-tab-button"
          data-active={tab.id === active ? "true" : "false"}
          onClick={() => onChange(tab.id)}
        >
          {tab.icon ? <Icon icon={tab.icon} size="xs" /> : null}
          <span className="plx-pane-tab-label">{tab.label}</span>
        </button>
      ))}
      {actions ? <div className="plx-pane-header-actions">{actions}</div> : null}
    </div>
  );
}
