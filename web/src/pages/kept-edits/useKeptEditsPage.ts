import { useCallback, useState } from "react";
import { useKeptEditsStore } from "../../stores";
import type { KeptEditSituation } from "./kept-edits-rules";

/**
 * The kept edits page's model: the edits opened again, one of them shown
 * (the first by default, and the next when the shown one leaves), and what
 * each one's detail found of its file, for its row.
 */
export function useKeptEditsPage() {
  const entries = useKeptEditsStore((s) => s.entries);
  const [chosen, setChosen] = useState<number | null>(null);
  const [situations, setSituations] = useState<ReadonlyMap<number, KeptEditSituation>>(new Map());
  const shown = entries.some((e) => e.id === chosen) ? chosen : (entries[0]?.id ?? null);
  const found = useCallback(
    (id: number, situation: KeptEditSituation) => setSituations((known) => new Map(known).set(id, situation)),
    [],
  );
  return { entries, shown, show: setChosen, situations, found };
}
