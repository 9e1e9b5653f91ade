// What the end-to-end tests of kept edits share: a home whose data directory
// holds the edits a killed run kept, the real program started on it, and the
// kept edits page of the driven window, typed on the real keyboard.
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { WITH_ACCESSIBILITY } from "./edit_pages.mjs";
import { X_HELPER, freshHome, prepareRepository, pressKeys, startAttachableApp, typeKeys, until } from "./support.mjs";

export const KEPT = ".plx-app-page-mount[data-page-id='kept-edits']";
export const STORE = ".metadata/unsaved_edits.json";

/** A fresh home with a data directory (no remote) holding `notes` (path → text), and its root. */
export function homeWithNotes(notes = {}) {
  const home = freshHome();
  const root = prepareRepository(home);
  writeFileSync(join(root, ".metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
  for (const [path, text] of Object.entries(notes)) {
    mkdirSync(join(root, path, ".."), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return { home, root };
}

/** A note's text, with its title in the front matter and as its heading. */
export const noteText = (title, body) => `---\ntitle: ${title}\n---\n\n# ${title}\n\n${body}\n`;

/** The store as a run killed with these unsaved edits leaves it. */
export function keptStoreText(edits) {
  return JSON.stringify({ edits });
}

export function writeKeptStore(root, edits) {
  writeFileSync(join(root, STORE), keptStoreText(edits), { mode: 0o600 });
}

/**
 * Starts the program on `home` with the accessibility bridge on (the
 * questions are read through it), through `launcher` when given.
 */
export function startKept(home, extraEnv = {}, launcher = []) {
  return startAttachableApp(home, { ...WITH_ACCESSIBILITY, ...extraEnv }, launcher);
}

/**
 * Starts the program as a user's own: a file the user may not read (mode
 * 000) is one the program cannot read, also when the tests run as root,
 * which reads every file.
 */
export const AS_A_USER = process.getuid() === 0 ? ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] : [];

/**
 * Starts the program with `home` on a file system of its own of `bytes`
 * (a tmpfs, holding what `home` held), in a mount namespace of the
 * program's: it goes when the program ends. The test sees that file system
 * at `seenBy(pid, path)`.
 */
export function onSmallHome(home, bytes) {
  const namespace = smallHomeNamespace();
  if (!namespace) throw new Error("no mount namespace can be made here");
  const script = `seed="$1.seed"
    cp -a "$1" "$seed" && mount -t tmpfs -o "size=$2,mode=700" tmpfs "$1" && cp -a "$seed"/. "$1"/ && rm -rf "$seed" || exit 1
    shift 2
    exec "$@"`;
  return ["unshare", ...namespace, "--propagation", "private", "sh", "-c", script, "sh", home, String(bytes)];
}

/**
 * The flags of `unshare` that give the program a mount namespace of its own
 * here, or null where none can be made: as root, one of the system's, which
 * needs the right to administer it; else (or where a container withholds
 * that right) one inside a user namespace of the program's.
 */
export function smallHomeNamespace() {
  const tries = [["--user", "--map-root-user", "--mount"]];
  if (process.getuid() === 0) tries.unshift(["--mount"]);
  for (const flags of tries) {
    try {
      execFileSync("unshare", [...flags, "--propagation", "private", "true"], { stdio: "ignore" });
      return flags;
    } catch {
      // the next way, if any
    }
  }
  return null;
}

/** `path` as the program `pid` sees it (in its mount namespace). */
export function seenBy(pid, path) {
  return `/proc/${pid}/root${path}`;
}

/** Fills the file system of `path` with the file `path`, to the last byte. */
export function fillUp(path) {
  const fd = openSync(path, "w");
  try {
    for (const size of [1 << 20, 4096, 1]) {
      const block = Buffer.alloc(size, 120);
      try {
        for (;;) writeSync(fd, block);
      } catch (error) {
        if (error.code !== "ENOSPC") throw error;
      }
    }
  } finally {
    closeSync(fd);
  }
}

/**
 * How long a question asked at the program's start may take to show: the
 * whole start comes first (the window, the page, the read of the kept
 * edits), which on a busy machine takes minutes.
 */
export const AT_START_MS = 240000;

/** The texts (labels) of the first dialog of `pid`, once it shows (asked at the start). */
export function dialogTexts(pid) {
  return until("the dialog's texts", () => {
    const tree = JSON.parse(execFileSync(X_HELPER, ["accessible", String(pid)]).toString());
    return tree?.texts?.length ? tree.texts : null;
  }, AT_START_MS);
}

/** The kept edits page of a driven program. */
export function keptPageOf(driver, pid) {
  const js = (script, args) => driver.execute(script, args);
  const entry = (id) => `${KEPT} .plx-kept-edit[data-kept-edit='${id}']`;
  return {
    js,
    entry,
    /** The edit's text in its editor, or null while it has none. */
    text: (id) => js(`return document.querySelector("${entry(id)} .plx-code-textarea")?.value ?? null`),
    /** The line that says what became of the edit's file. */
    line: (id) => js(`return document.querySelector("${entry(id)} .plx-kept-edit-line")?.textContent ?? null`),
    /** The ids of the edits on the page. */
    ids: () => js(`return [...document.querySelectorAll("${KEPT} .plx-kept-edit")].map((e) => Number(e.dataset.keptEdit))`),
    shown: () => js(`return document.querySelector("${KEPT}")?.dataset.active === "true"`),
    /** Shows the edit `id` by its row (the rows are in the edits' order). */
    async select(id) {
      await until(`the row of kept edit ${id}`, () =>
        js(`const ids = [...document.querySelectorAll("${KEPT} .plx-kept-edit")].map((e) => e.dataset.keptEdit);
          const row = document.querySelectorAll("${KEPT} .plx-file-list-item")[ids.indexOf("${id}")];
          if (!row) return false; row.click(); return true;`));
      await until(`kept edit ${id} shown`, () => js(`return document.querySelector("${entry(id)}")?.hidden === false`));
    },
    /** Types `text` at the end of the edit `id` on the real keyboard, once its editor has the focus. */
    async type(id, text) {
      await this.select(id);
      await js(`document.querySelector("${entry(id)} .plx-code-textarea").focus()`);
      await until(`the editor of kept edit ${id} focused`, () =>
        js(`return document.activeElement === document.querySelector("${entry(id)} .plx-code-textarea")`));
      pressKeys(pid, ["ctrl+End"]);
      typeKeys(text);
      await until("the typed words", async () => (await this.text(id))?.endsWith(text));
    },
    /** Saves the edit `id` with Ctrl+S from its editor. */
    async save(id) {
      await this.select(id);
      await js(`document.querySelector("${entry(id)} .plx-code-textarea").focus()`);
      pressKeys(pid, ["ctrl+s"]);
    },
  };
}
