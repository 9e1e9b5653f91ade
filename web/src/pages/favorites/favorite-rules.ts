import { Clipboard, Download, FileSymlink, FileText, Lightbulb, MessageSquare, Settings, type LucideIcon } from "lucide-react";
import type { FavoriteContent, FavoriteItem } from "../../bridge";
import type { TextKey } from "../../i18n";

export interface FavoriteSource {
  icon: LucideIcon;
  label: TextKey;
}

const SOURCES: Record<string, FavoriteSource> = {
  conversation: { icon: MessageSquare, label: "favorites.sourceConversation" },
  note: { icon: FileText, label: "favorites.sourceNote" },
  clip: { icon: Clipboard, label: "favorites.sourceClip" },
  plan: { icon: Lightbulb, label: "favorites.sourcePlan" },
  import: { icon: Download, label: "favorites.sourceImport" },
  config: { icon: Settings, label: "favorites.sourceConfig" },
  external: { icon: FileSymlink, label: "favorites.sourceExternal" },
};
const UNKNOWN_SOURCE: FavoriteSource = { icon: FileText, label: "favorites.sourceUnknown" };

/** The icon and label key of a favorite's source type; any unknown type is a plain file. */
export function favoriteSource(sourceType: string): FavoriteSource {
  return Object.hasOwn(SOURCES, sourceType) ? SOURCES[sourceType] : UNKNOWN_SOURCE;
}

/**
 * True when two list answers show the same rows: same length and, row by row,
 * the same target, title, source, modification time, preview and presence.
 * The time of starring is left out, so a re-star keeps the shown rows.
 */
export function sameFavoriteList(shown: readonly FavoriteItem[], next: readonly FavoriteItem[]): boolean {
  return (
    shown.length === next.length &&
    shown.every((a, i) => {
      const b = next[i];
      return (
        a.target_id === b.target_id &&
        a.title === b.title &&
        a.source_type === b.source_type &&
        a.modified === b.modified &&
        a.preview === b.preview &&
        a.exists === b.exists
      );
    })
  );
}

/** The content answer to show for the open favorite, or null when it belongs to another (a slow, stale answer). */
export function contentForOpen(openId: string | null, answer: FavoriteContent): FavoriteContent | null {
  return openId !== null && answer.target_id === openId ? answer : null;
}

/** The path the reader's toolbar shows: the content's, else the row's; empty when neither has one. */
export function favoritePathTitle(content: FavoriteContent | null, item: FavoriteItem | undefined): string {
  return content?.rel_path || content?.absolute_path || item?.rel_path || item?.absolute_path || "";
}

/** The name of the open favorite: its content's title, else its row's, else empty. */
export function favoriteDisplayTitle(content: FavoriteContent | null, item: FavoriteItem | undefined): string {
  return content?.title || item?.title || "";
}
