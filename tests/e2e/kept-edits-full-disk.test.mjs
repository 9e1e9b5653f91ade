// An unsaved edit whose keeping on disk fails, in the real application on a
// home that fills up: the window says so while it lasts, the keeping is
// tried again, and once there is room the notice goes and the edit is kept
// with every word typed meanwhile.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { pageOf } from "./edit_pages.mjs";
import { STORE, fillUp, homeWithNotes, onSmallHome, seenBy, smallHomeNamespace, startKept } from "./kept_pages.mjs";
import { removeHome, until } from "./support.mjs";

const PLAN = "notes/manual/Plan.md";
const NOTICE = ".plx-unkept-edits-text";

describe("an edit kept on a disk that fills up", () => {
  // A home of a given size needs a mount namespace of the program's own.
  const skip = smallHomeNamespace() ? false : "this machine lets no process make a mount namespace";
  it("is said not to be kept until there is room again, and then kept whole", { skip }, async () => {
    const { home, root } = homeWithNotes({ [PLAN]: "---\ntitle: Plan\n---\n\n# Plan\n\nfirst\n" });
    const app = await startKept(home, {}, onSmallHome(home, 32 * 1024 * 1024));
    const inside = (path) => seenBy(app.process.pid, path);
    const store = inside(join(root, STORE));
    const filler = inside(join(home, "filler"));
    const kept = () => (existsSync(store) ? readFileSync(store, "utf8") : "");
    let driver;
    try {
      driver = await app.attach();
      const page = pageOf(driver, app.process.pid);
      const notice = () => page.js(`return document.querySelector("${NOTICE}")?.textContent ?? null`);
      await page.openDoc("Plan");
      await page.startEdit();
      page.type("kept words ");
      await until("the edit kept", () => kept().includes("kept words "));
      assert.equal(await notice(), null);

      fillUp(filler);
      page.type("typed while full ");
      await until("the notice", async () => (await notice()) === "Your edit of Plan.md is not kept on disk: No space left on device");
      assert.doesNotMatch(kept(), /typed while full/);

      rmSync(filler);
      await until("the edit kept again", () => kept().includes("kept words typed while full "));
      await until("the notice gone", async () => (await notice()) === null);
    } finally {
      await driver?.stop();
      await removeHome(home);
    }
  });
});
