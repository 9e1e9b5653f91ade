import type { SearchResult } from "../../bridge";
import { Icon } from "../../components";
import { formatRelativeTime } from "../../i18n";
import { hitLook } from "./search-rules";

export interface SearchResultCardProps {
  hit: SearchResult;
  onOpen: (path: string) => void;
}

/** One hit: its type's icon, title and time on one line, the snippet as plain text below. */
export function SearchResultCard({ hit, onOpen }: SearchResultCardProps) {
  const look = hitLook(hit.source_type);
  return (
    <button type="button" className="plx-search-card" onClick={() => onOpen(hit.file_path)}>
      <span className="plx-search-card-head">
        <Icon icon={look.icon} size="sm" tone={look.tone} />
        <span className="plx-search-card-title">{hit.title}</span>
        <span className="plx-search-card-time">{formatRelativeTime(hit.date)}</span>
      </span>
      {hit.snippet ? <span className="plx-search-card-snippet">{hit.snippet}</span> : null}
    </button>
  );
}
