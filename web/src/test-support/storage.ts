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

/** Fresh local and session storage holding `local` and `session`. */
export function installStorage(local: Record<string, string> = {}, session: Record<string, string> = {}) {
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
