// The document reader in the real web view: a repository image read through
// read_file_base64, a note whose image is a FIFO (the window keeps answering
// and shows that image as its alternative text), and Export PDF written to a
// file through the print test switch.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { elementId, startApp, until } from "./support.mjs";

const ENTER = "\uE007";
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const search = ".plx-app-page-mount[data-page-id='search']";

describe("document reader in the real application", () => {
  let app;
  let driver;
  let pdf;

  const element = (css) => elementId(driver, css);
  // Each repository image of the open document by its alternative text: its
  // state, and the start of its source (a picture) or its text (an image that
  // could not be read is shown as its alternative text).
  const imageStates = () =>
    driver.execute(`return Object.fromEntries([...document.querySelectorAll("${search} .markdown-body [data-penlore-local-image-state]")]
      .map((i) => [i.alt ?? i.getAttribute("aria-label"),
        i.dataset.penloreLocalImageState + " " + (i.tagName === "IMG" ? (i.getAttribute("src") ?? "").slice(0, 22) : i.textContent)]))`);

  before(async () => {
    pdf = join(mkdtempSync(join(tmpdir(), "penlore-print-")), "export.pdf");
    app = await startApp({ repository: true, env: { PENLORE_TEST_PRINT_TO_FILE: pdf } });
    driver = app.driver;
    const notes = join(app.home, ".penlore", "notes", "manual");
    mkdirSync(join(notes, "img"), { recursive: true });
    writeFileSync(join(notes, "img", "a.png"), Buffer.from(PNG, "base64"));
    execFileSync("mkfifo", [join(notes, "img", "pipe.png")]);
    writeFileSync(join(notes, "Pictured.md"),
      "# Pictured\n\nquokkaline marker\n\n![picture](img/a.png)\n\n![pipe](img/pipe.png)\n\n## Second part\n\nThe end.\n");
  });

  after(async () => {
    await app?.stop();
    if (pdf) rmSync(dirname(pdf), { recursive: true, force: true });
  });

  it("shows a repository image and answers while another image is a FIFO", async () => {
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='search']").click()`);
    const input = await element(`${search} .plx-search-input`);
    await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: `quokkaline${ENTER}` });
    await driver.request("POST", `/session/${driver.session}/element/${await element(`${search} .plx-search-card`)}/click`, {});
    await until("both images settled", async () => {
      const states = await imageStates();
      return states.picture?.startsWith("ready") && states.pipe?.startsWith("error");
    });
    assert.deepEqual(await imageStates(), { picture: "ready data:image/png;base64,", pipe: "error pipe" });
    // The FIFO is refused at once: the window answers a command, and reads the next document.
    assert.deepEqual(await driver.call("get_runtime_platform"), { ok: true, value: "desktop" });
  });

  it("exports the open document to a PDF file through the print command", async () => {
    await driver.execute(`document.querySelector("${search} button[aria-label^='More']").click()`);
    await until("the Export PDF item", () =>
      driver.execute(`const item = [...document.querySelectorAll("button, [role='menuitem']")].find((e) => e.textContent.trim() === "Export PDF");
        if (!item) return false; item.click(); return true;`));
    await until("the PDF file", () => existsSync(pdf) && statSync(pdf).size > 1000, 60000);
    // The command answered once printing ended: the print root is gone and the title is back.
    await until("the export's end", () => driver.execute("return document.getElementById('penlore-print-root') === null"));
    assert.equal(readFileSync(pdf).subarray(0, 5).toString(), "%PDF-");
    assert.notEqual(await driver.execute("return document.title"), "Pictured");
  });

  // The snippets as the index cuts them, shown by the real web view: the
  // word a hit was found by stands marked within what its card shows.
  it("shows each search card's word marked: a match on line 8, one only in tags, one only in the title", async () => {
    const notes = join(app.home, ".penlore", "notes", "manual");
    const lines = Array.from({ length: 12 }, (_, i) => (i === 7 ? "line 8 holds the wombatword here" : `line ${i + 1} of the note`));
    writeFileSync(join(notes, "Eight.md"), `# Eight lines\n${lines.join("\n")}\n`);
    writeFileSync(join(notes, "Tagged.md"), "---\ntitle: Tagged\ntags: wombatword, other\n---\n\n# Tagged\n\nNothing of it here.\n");
    writeFileSync(join(notes, "wombatword-notes.md"), "Only its name holds it.\n");
    await driver.execute(`document.querySelector("${search} button[aria-label^='Back']")?.click()`);
    const input = await element(`${search} .plx-search-input`);
    await driver.request("POST", `/session/${driver.session}/element/${input}/clear`, {});
    await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: `wombatword${ENTER}` });
    await until("three cards", () => driver.execute(`return document.querySelectorAll("${search} .plx-search-card").length === 3`));
    const shown = await driver.execute(`
      return Object.fromEntries([...document.querySelectorAll("${search} .plx-search-card")].map((card) => {
        const marks = [...card.querySelectorAll("mark")].filter((mark) => {
          const box = mark.getBoundingClientRect();
          const clip = mark.closest(".plx-search-card-snippet, .plx-search-card-title").getBoundingClientRect();
          return box.width > 0 && box.top >= clip.top - 0.5 && box.bottom <= clip.bottom + 0.5 && box.right <= clip.right + 0.5;
        });
        return [card.querySelector(".plx-search-card-title").textContent, marks.map((m) => m.textContent.toLowerCase())];
      }))`);
    assert.deepEqual(shown, { "Eight lines": ["wombatword"], Tagged: ["wombatword"], "wombatword-notes": ["wombatword"] });
    assert.equal(await driver.execute(`return [...document.querySelectorAll("${search} .plx-search-card-snippet")]
      .find((s) => s.closest(".plx-search-card").textContent.includes("Tagged")).textContent`), "tags: wombatword, other");
  });
});
