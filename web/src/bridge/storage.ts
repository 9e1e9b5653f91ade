// The web view's local and session storage, read defensively: a value of the
// wrong shape counts as absent, and a storage that throws (disabled, full,
// private mode) counts as empty. Every key the window keeps begins "penlore-".

export type StorageArea = "local" | "session";

function area(which: StorageArea): Storage | null {
  try {
    return which === "local" ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function readText(which: StorageArea, key: string): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a text; a storage that refuses leaves the value in memory only. */
export function writeText(which: StorageArea, key: string, value: string): void {
  try {
    area(which)?.setItem(key, value);
  } catch {
    // The window keeps working with what it has in memory.
  }
}

export function removeKey(which: StorageArea, key: string): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

/** A flag is true only when stored as exactly "true". */
export function readFlag(which: StorageArea, key: string): boolean {
  return readText(which, key) === "true";
}

export function writeFlag(which: StorageArea, key: string, value: boolean): void {
  writeText(which, key, value ? "true" : "false");
}

/** One of the allowed texts, or null for anything else. */
export function readChoice<const T extends string>(
  which: StorageArea,
  key: string,
  allowed: readonly T[],
): T | null {
  const text = readText(which, key);
  return text !== null && (allowed as readonly string[]).includes(text) ? (text as T) : null;
}

/** A JSON record that passes `valid`, or null (absent, unparsable or of another shape). */
export function readJson<T>(which: StorageArea, key: string, valid: (value: unknown) => value is T): T | null {
  const text = readText(which, key);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return valid(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeJson(which: StorageArea, key: string, value: unknown): void {
  writeText(which, key, JSON.stringify(value));
}
