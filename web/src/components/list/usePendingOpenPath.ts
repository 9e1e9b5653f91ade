import { useEffect } from "react";
import { useAppStore } from "../../stores";

/**
 * A document another page asked to show (`pendingOpenPath`): when it lies in
 * `folder`, it is taken from the store and handed to `open` once.
 */
export function usePendingOpenPath(folder: string, open: (path: string) => void): void {
  const pending = useAppStore((s) => s.pendingOpenPath);
  useEffect(() => {
    if (!pending?.startsWith(`${folder}/`)) return;
    useAppStore.getState().consumePendingOpenPath();
    open(pending);
  }, [pending]);
}
