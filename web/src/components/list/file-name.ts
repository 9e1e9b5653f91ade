/** The file name of a repository path: its last segment (a row's `name` is a display name). */
export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
