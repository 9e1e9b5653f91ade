// The one reading of a failure as text: a command's rejection is its error
// text; a thrown Error gives its message (never its "Error: " name, which a
// toast would then say twice).

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
