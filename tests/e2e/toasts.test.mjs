// Toasts in the real application: a background sync that fails again and
// again (a remote that cannot be reached) is told by the sidebar, and with
// the sidebar collapsed by one toast, counted, that closes when a sync
// succeeds; the toasts stand clear of the drop dialog's "Import to Penlore".
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { dragFilesIn, startApp, until } from "./support.mjs";

const TOASTS = `return [...document.querySelectorAll(".mantine-Notification-root")].map((t) => t.textContent)`;

describe("toasts in the real application", () => {
  let app;
  before(async () => {
    app = await startApp({ repository: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("tells a sync that keeps failing in the sidebar, else in one counted toast off the drop dialog's import button", async () => {
    const { driver, home } = app;
    const root = join(home, ".penlore");
    const missing = join(home, "nowhere.git");
    writeFileSync(join(root, ".metadata/config.toml"), `lang = "en"\n\n[git]\nremote = ${JSON.stringify(missing)}\nbranch = "main"\n`);
    // Failures show as toasts while the window has the focus; the virtual
    // display has no window manager to give it.
    await driver.execute("document.hasFocus = () => true");
    await driver.execute(`
      window.__syncEnds = 0;
      window.addEventListener("penlore:event", (e) => {
        if (JSON.parse(e.detail).event === "git-sync-end") window.__syncEnds++;
      });`);
    const failAgain = async (i) => {
      const made = await driver.call("create_note", { content: `saved while the remote is away ${i}` });
      assert.equal(made.ok, true, JSON.stringify(made.error));
      await until(`sync ${i} ended`, async () => (await driver.execute("return window.__syncEnds")) >= i);
    };
    // The sidebar tells it; no toast says it again.
    await failAgain(1);
    await until("the sidebar's notice below the pages", () => driver.execute("return document.querySelector('.plx-sync-failure') !== null"));
    assert.deepEqual(await driver.execute(TOASTS), []);
    // Without the sidebar a toast tells it.
    await driver.execute("document.querySelector(\"button[aria-label='Collapse navigation']\").click()");
    for (let i = 2; i <= 4; i++) await failAgain(i);
    await until("one toast, counted three times", async () => {
      const shown = await driver.execute(TOASTS);
      return shown.length === 1 && (await driver.execute(`return document.querySelector(".plx-toast-count")?.textContent`)) === "×3";
    });
    assert.match((await driver.execute(TOASTS))[0], /not a Git repository/);

    const pictures = join(home, "Pictures");
    mkdirSync(pictures, { recursive: true });
    const image = join(pictures, "diagram.png");
    writeFileSync(image, Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/pHHd3wAAAABJRU5ErkJggg==", "base64"));
    await dragFilesIn(app, [image], "diagram.png", async () => {
      // The stack moves once it has measured the dialog; a frame or two.
      await until("the toasts clear of Import to Penlore", () => driver.execute(`
        const button = document.querySelector(".plx-drop-action[data-action='import']")?.getBoundingClientRect();
        const toasts = [...document.querySelectorAll(".mantine-Notification-root")].map((t) => t.getBoundingClientRect());
        return button !== undefined && toasts.length === 1 &&
          toasts.every((a) => !(a.right > button.left && a.left < button.right && a.bottom > button.top && a.top < button.bottom));`));
      await driver.execute("document.querySelector(\"[data-action='import']\").click()");
      await until("the import result", () => driver.execute(
        "return document.querySelector(\"[data-testid='import-result']\")?.textContent.includes('Imported 1 file') === true"));
    });

    // The remote back: the next sync succeeds and the toast goes.
    writeFileSync(join(root, ".metadata/config.toml"), `lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n`);
    const made = await driver.call("create_note", { content: "saved with the remote back" });
    assert.equal(made.ok, true, JSON.stringify(made.error));
    await until("the toast closed by the success", async () => (await driver.execute(TOASTS)).length === 0);
  });
});
