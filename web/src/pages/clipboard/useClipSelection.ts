import { useEffect, useRef, useState } from "react";
import { isEditableTarget } from "../../components/services";

/**
 * The clipboard page's selection mode: entered only once the open clip could
 * be closed (`closeDetail` resolves true), left with Escape; the clips in
 * the order they were selected.
 */
export function useClipSelection(active: boolean, closeDetail: () => Promise<boolean>) {
  const [selectionMode, setSelectionMode] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const modeRef = useRef(selectionMode);
  modeRef.current = selectionMode;

  const leaveSelection = () => {
    setSelectionMode(false);
    setSelected([]);
  };

  useEffect(() => {
    if (!active || !selectionMode) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || isEditableTarget(event.target as Element | null)) return;
      leaveSelection();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, selectionMode]);

  const toggleSelectionMode = () => {
    if (selectionMode) {
      leaveSelection();
      return;
    }
    void closeDetail().then((closed) => {
      if (closed) setSelectionMode(true);
    });
  };

  const toggleSelected = (clip: string) =>
    setSelected((list) => (list.includes(clip) ? list.filter((p) => p !== clip) : [...list, clip]));

  return { selectionMode, selected, setSelected, modeRef, leaveSelection, toggleSelectionMode, toggleSelected };
}
