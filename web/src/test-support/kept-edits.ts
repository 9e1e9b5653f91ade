import type { KeptEditsNotice } from "../bridge";

/** What the store of kept edits says of itself, with the fields its kind leaves empty. */
export function keptEditsNotice(fields: Partial<KeptEditsNotice> & Pick<KeptEditsNotice, "kind">): KeptEditsNotice {
  return {
    file: ".metadata/unsaved_edits.json",
    target: "",
    aside: "",
    reason: "",
    detail: "",
    kept: 0,
    set_aside: 0,
    texts: "",
    edit: "",
    ...fields,
  };
}
