/** The file name of a repository path: its last segment (a row's `name` is a display name). */
export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/**
 * A full path named as the window names files: from the data folder
 * (`dataDir`) when it lies inside it, else whole.
 */
export function pathFromDataFolder(path: string, dataDir: string): string {
  const base = dataDir.replace(/\/+$/, "");
  return base !== "" && path.startsWith(`${base}/`) ? path.slice(base.length + 1) : path;
}
