// "Open in another program" with the desktop's own programs: the default
// program for Markdown runs in a terminal. Where no terminal can be found the
// window says so with the program's name; where the terminal starts and
// ends at once with a failure (no window ever shows), the window says that
// too, naming the file from the data folder.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialog } from "./edit_pages.mjs";
import { largeNote } from "./large-documents.mjs";
import { KEPT, homeWithNotes, startKept, writeKeptStore } from "./kept_pages.mjs";
import { pressKeys, recordToasts, removeHome, toastSeen, until } from "./support.mjs";

const PLAN = "notes/manual/Plan.md";
const SET_ASIDE = ".metadata/unsaved_edits/Plan.md";

describe("a program opened for the user that fails", () => {
  // terminal: the terminal on the program's PATH (none, or one that ends at
  // once with a failure); said: what the window says after the click.
  const cases = [
    ["no terminal at all", null, "Error: Term Edit: Unable to find terminal required for application"],
    ["a terminal that ends at once", "#!/bin/sh\nexit 3\n", `Term Edit could not open ${SET_ASIDE}: Child process exited with code 3`],
  ];
  for (const [name, terminal, said] of cases) {
    it(`says so: ${name}`, async () => {
      const { home, root } = homeWithNotes({ [PLAN]: "# Plan\n" });
      writeKeptStore(root, [{ filePath: PLAN, content: largeNote(6 * 1024 * 1024), startContent: "# Plan\n" }]);
      // The desktop's program for Markdown files, one that runs in a terminal.
      mkdirSync(join(home, ".local/share/applications"), { recursive: true });
      mkdirSync(join(home, ".config"), { recursive: true });
      writeFileSync(join(home, ".local/share/applications/term-edit.desktop"),
        "[Desktop Entry]\nType=Application\nName=Term Edit\nExec=true %f\nTerminal=true\nMimeType=text/markdown;\n");
      writeFileSync(join(home, ".config/mimeapps.list"), "[Default Applications]\ntext/markdown=term-edit.desktop\n");
      const bin = join(home, "bin");
      mkdirSync(bin);
      if (terminal) writeFileSync(join(bin, "xterm"), terminal, { mode: 0o755 });
      // Only the programs a shell needs: none of the terminals GLib looks for.
      const app = await startKept(home, { PATH: `${bin}:/usr/bin:/bin` });
      let driver;
      try {
        await answerDialog(app.process.pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
        driver = await app.attach();
        await until("the large edit's actions", () =>
          driver.execute(`return document.querySelector("${KEPT} .plx-kept-edit-actions button") !== null`));
        await recordToasts(driver);
        // The window has the keyboard, as after the user's click: a failure is a toast there.
        pressKeys(app.process.pid, ["shift"]);
        await until("the window focused", () => driver.execute("return document.hasFocus()"));
        assert.ok(await driver.execute(`const button = [...document.querySelectorAll("${KEPT} .plx-kept-edit-actions button")]
          .find((b) => b.textContent === "Open in another program"); button?.click(); return button !== undefined;`));
        await toastSeen(driver, said);
      } finally {
        await driver?.stop();
        await removeHome(home);
      }
    });
  }
});
