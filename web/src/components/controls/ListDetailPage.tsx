import type { ReactNode } from "react";
import { useAppStore, type PanelKey } from "../../stores/app-store";
import { PageFrame } from "./panes";
import { SplitPane } from "./SplitPane";

export interface ListDetailPageProps {
  panelKey: PanelKey;
  left: ReactNode;
  right: ReactNode;
  showList?: boolean;
  showDetail?: boolean;
}

/**
 * The layout of a list/detail page: a split pane whose list side collapses
 * through the application store (and stays so across restarts for the
 * panels the store restores).
 */
export function ListDetailPage({ panelKey, left, right, showList = true, showDetail = true }: ListDetailPageProps) {
  const collapsed = useAppStore((s) => s.collapsedPanels[panelKey] ?? false);
  const setPanelCollapsed = useAppStore((s) => s.setPanelCollapsed);
  return (
    <PageFrame>
      <SplitPane
        panelKey={panelKey}
        left={showList ? left : null}
        right={showDetail ? right : null}
        collapsed={collapsed}
        onCollapsedChange={(next) => setPanelCollapsed(panelKey, next)}
      />
    </PageFrame>
  );
}
