// Saving an edit without silently replacing a newer file: the file is read
// again first, and when it no longer holds the text the edit started from
// (a sync pull, a capture or another device changed it) the user decides.

export interface GuardedSave<R> {
  /** Reads the file as it is now. */
  read: () => Promise<string>;
  /** Writes the edited text. */
  write: () => Promise<R>;
  /** The text the edit started from. */
  startContent: string;
  /** Asked when the file changed meanwhile; true overwrites it. */
  confirmOverwrite: () => Promise<boolean>;
}

export type GuardedSaveResult<R> = { saved: true; result: R } | { saved: false };

export async function saveUnlessChanged<R>({
  read,
  write,
  startContent,
  confirmOverwrite,
}: GuardedSave<R>): Promise<GuardedSaveResult<R>> {
  let onDisk: string | null = null;
  try {
    onDisk = await read();
  } catch {
    // A file that cannot be read now is left to the write, which reports why.
  }
  if (onDisk !== null && onDisk !== startContent && !(await confirmOverwrite())) return { saved: false };
  return { saved: true, result: await write() };
}
