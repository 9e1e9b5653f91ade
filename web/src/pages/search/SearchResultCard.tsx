import type { SearchResult } from "../../bridge";
import { Icon, MarkedText, Snippet } from "../../components";
import { formatRelativeTime } from "../../i18n";
import { hitLook } from "./search-rules";

export interface SearchResultCardProps {
  hit: SearchResult;
  /** The query the hit answers: its words are marked in the title and the snippet. */
  query: string;
  onOpen: (path: string) => void;
}

/** One hit: its type's icon, title (a document found by its title shows the match there) and time on one line, the snippet as plain text below, a few lines at most. */
export function SearchResultCard({ hit, query, onOpen }: SearchResultCardProps) {
  const look = hitLook(hit.source_type);
  return (
    <button type="button" className="plx-search-card" data-path={hit.file_path} onClick={() => onOpen(hit.file_path)}>
      <span className="plx-search-card-head">
        <Icon icon={look.icon} size="sm" tone={look.tone} />
        <span className="plx-search-card-title">
          <MarkedText text={hit.title} query={query} />
        </span>
        <span className="plx-search-card-time">{formatRelativeTime(hit.date)}</span>
      </span>
      <Snippet className="plx-search-card-snippet" text={hit.snippet} query={query} />
    </button>
  );
}
