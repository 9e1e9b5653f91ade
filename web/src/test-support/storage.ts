// An in-memory Storage for Vitest (Node has no web storage of its own).

export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
}

const AREAS = ["localStorage", "sessionStorage"] as const;
// What the global object held under each area before the first installStorage
// of this file (nothing in Node; a DOM stand-in's own storage). Kept on the
// global object itself: a file that loads its modules afresh has several
// copies of this module.
const BEFORE = Symbol.for("penlore.test.storage-before");
type Before = Map<string, PropertyDescriptor | undefined>;
const holder = globalThis as { [BEFORE]?: Before };

/** Fresh local and session storage holding `local` and `session`. */
export function installStorage(local: Record<string, string> = {}, session: Record<string, string> = {}) {
  holder[BEFORE] ??= new Map(AREAS.map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]));
  const make = (entries: Record<string, string>) => {
    const storage = new MemoryStorage();
    for (const [k, v] of Object.entries(entries)) storage.setItem(k, v);
    return storage;
  };
  const stores = { local: make(local), session: make(session) };
  Object.defineProperty(globalThis, "localStorage", { value: stores.local, configurable: true });
  Object.defineProperty(globalThis, "sessionStorage", { value: stores.session, configurable: true });
  return stores;
}

/**
 * Puts back what the global object held before installStorage: the test
 * files share one process (each-file.ts), and a storage left installed
 * would hand its language and choices to the next file.
 */
export function removeInstalledStorage() {
  const before = holder[BEFORE];
  if (!before) return;
  for (const [name, descriptor] of before) {
    if (descriptor) Object.defineProperty(globalThis, name, descriptor);
    else delete (globalThis as Record<string, unknown>)[name];
  }
  delete holder[BEFORE];
}
