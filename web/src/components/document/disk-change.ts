// What the open document does when its file may have changed on disk (a
// pull replaced it, another program wrote it).

export type DiskChangeAction = "none" | "reload" | "ask";

/**
 * `shown`: the text the reader holds as read; `disk`: the file now;
 * `dirty`: an unsaved edit is open; `kept`: the file's text when the user
 * last chose to keep the edit (not asked again for the same text).
 */
export function diskChangeAction(shown: string, disk: string, dirty: boolean, kept: string | null): DiskChangeAction {
  if (disk === shown) return "none";
  if (!dirty) return "reload";
  return disk === kept ? "none" : "ask";
}
