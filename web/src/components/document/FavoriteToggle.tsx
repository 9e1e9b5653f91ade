import { LoaderCircle, Star } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { useI18n } from "../../i18n";
import { Icon } from "../Icon";
import { useFavoritesChangedRefresh } from "../list/useFavoritesChangedRefresh";
import { labelWithShortcut, matchesAccelerator, showToast, useShortcuts, toastError } from "../services";
import { ToolbarButton } from "./ToolbarButton";
import { useToolbarKeys } from "./useToolbarKeys";

export interface FavoriteToggleProps {
  /** The target inside the repository... */
  relPath?: string | null;
  /** ...or a file outside it. */
  absolutePath?: string | null;
  title?: string | null;
  sourceType?: string | null;
  /** The page is shown: listen to changes and to the shortcut. */
  active?: boolean;
}

/** The star of a detail toolbar: shows and toggles whether the open document is a favorite. */
export function FavoriteToggle({ relPath, absolutePath, title, sourceType, active = true }: FavoriteToggleProps) {
  const t = useI18n((s) => s.t);
  const shortcuts = useShortcuts();
  const [favorited, setFavorited] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const hasTarget = Boolean(relPath || absolutePath);
  const target = { relPath: relPath || null, absolutePath: absolutePath || null };
  const targetRef = useRef(target);
  targetRef.current = target;
  const targetKey = JSON.stringify([target.relPath, target.absolutePath]);

  // Only the answer of the latest question counts.
  const query = useRef(0);
  const refresh = useCallback(() => {
    const mine = ++query.current;
    const { relPath: rel, absolutePath: abs } = targetRef.current;
    if (!rel && !abs) {
      setFavorited(false);
      return;
    }
    invoke("get_favorite_status", { relPath: rel, absolutePath: abs }).then(
      (state) => mine === query.current && setFavorited(Boolean(state)),
      () => mine === query.current && setFavorited(false),
    );
  }, []);

  useEffect(() => {
    if (active) refresh();
  }, [active, targetKey, refresh]);

  useFavoritesChangedRefresh(refresh, active && hasTarget);

  const toggle = async () => {
    if (busyRef.current || !hasTarget) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const next = await invoke("set_favorite", {
        ...target,
        title: title ?? null,
        sourceType: sourceType ?? null,
        favorited: !favorited,
      });
      setFavorited(Boolean(next));
      showToast(t(next ? "favorites.added" : "favorites.removed"));
    } catch (error) {
      toastError(error);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  useToolbarKeys(active && hasTarget, (event) => {
    if (busyRef.current || !matchesAccelerator(event, shortcuts.favorite_selected)) return false;
    void toggle();
    return true;
  });

  const label = labelWithShortcut(t(favorited ? "favorites.remove" : "favorites.add"), shortcuts.favorite_selected);
  return (
    <ToolbarButton
      label={label}
      tone={favorited ? "accent" : undefined}
      pressed={favorited}
      disabled={busy || !hasTarget}
      onClick={() => void toggle()}
    >
      {busy ? <Icon icon={LoaderCircle} /> : <Icon icon={Star} fill={favorited ? "currentColor" : undefined} />}
    </ToolbarButton>
  );
}
