// The one reading of a failure as text: a command's rejection is its error
// text; a thrown Error gives its message (never its "Error: " name, which a
// toast would then say twice).

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// The system's words for a path with no file (ENOENT), or with a file
// where a folder of it stood (ENOTDIR), as the desktop side passes them on.
const MISSING_FILE = /No such file or directory|Not a directory/;

/** The failure of a read says that the file is not there. */
export function isMissingFileError(error: unknown): boolean {
  return MISSING_FILE.test(errorText(error));
}
