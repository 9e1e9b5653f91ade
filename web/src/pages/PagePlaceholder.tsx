import { Construction } from "lucide-react";
import { pageTitleKey } from "../app/navigation";
import type { PageId } from "../bridge";
import { EmptyState } from "../components";
import { useI18n } from "../i18n";

/** Stands in for a page whose own work has not landed yet. */
export function pagePlaceholder(page: PageId) {
  function PagePlaceholder() {
    const t = useI18n((s) => s.t);
    return (
      <div className="plx-page" data-page={page}>
        <EmptyState full icon={Construction} title={t(pageTitleKey(page))} />
      </div>
    );
  }
  PagePlaceholder.displayName = `PagePlaceholder(${page})`;
  return PagePlaceholder;
}
