// The root view in the real application: the pages with their sidebar once a
// repository exists, page switches, pictures of the sidebar in both themes,
// and a file dragged in from another program and imported.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { dragFilesIn, screenshotThemes, startApp, until } from "./support.mjs";

const CURRENT_PAGE = "return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId ?? null";

// Drops `files` on the window, imports them and waits for the result card.
async function importDropped(app, files) {
  await dragFilesIn(app, files, `${files.length} files selected`, async () => {
    await app.driver.execute("document.querySelector(\"[data-action='import']\").click()");
    await until("the import result", () => app.driver.execute(
      `return document.querySelector("[data-testid='import-result']")?.textContent.includes('Imported ${files.length} files') === true`));
  });
}

describe("root view with a repository", () => {
  let app;
  before(async () => {
    app = await startApp({ repository: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("shows the sidebar and the dashboard, and switches pages from the sidebar", async () => {
    const { driver } = app;
    await until("the dashboard with the sidebar", async () =>
      (await driver.execute(CURRENT_PAGE)) === "dashboard" &&
      (await driver.execute("return document.querySelector('.plx-sidebar') !== null")));
    await driver.execute("document.querySelector(\".plx-sidebar-item[data-page-id='notes']\").click()");
    await until("the notes page", async () => (await driver.execute(CURRENT_PAGE)) === "notes");
    assert.deepEqual(
      await driver.execute("return [...document.querySelectorAll('.plx-app-page-mount')].map((m) => m.dataset.pageId)"),
      ["dashboard", "notes"]);
    assert.match(await driver.execute("return document.querySelector('.plx-sidebar-version').textContent"),
      /^Penlore Desktop v/);
  });

  it("shows the sidebar in both themes", async () => {
    await screenshotThemes(app.driver, "penlore-sidebar", {
      ready: "return document.querySelector(\".plx-app-page-mount[data-active='true']\") !== null && document.querySelector('.plx-sidebar') !== null",
    });
  });

  it("takes a file dragged from another program and imports it", async () => {
    const { driver, home } = app;
    const documents = join(home, "Documents");
    mkdirSync(documents, { recursive: true });
    const file = join(documents, "dragged-note.md");
    writeFileSync(file, "# Dragged in\n\nFrom another program.\n");

    await dragFilesIn(app, [file], "dragged-note.md", async () => {
      assert.deepEqual(await driver.execute(
        "return [...document.querySelectorAll('.plx-drop-action')].map((a) => a.dataset.action)"), ["open", "import"]);

      await driver.execute("document.querySelector(\"[data-action='import']\").click()");
      await until("the import result", () => driver.execute(
        "return document.querySelector(\"[data-testid='import-result']\")?.textContent.includes('Imported 1 file') === true"));
      const stored = join(home, ".penlore", "imports", "dragged-note.md");
      assert.ok(existsSync(stored), stored);
      assert.match(readFileSync(stored, "utf8"), /# Dragged in/);
      assert.equal(await driver.execute(CURRENT_PAGE), "imports");
      assert.ok(existsSync(file), "the original stays where it was");
    });
  });

  it("opens an imported image in the image view, as its row in the list does", async () => {
    const { driver, home } = app;
    const documents = join(home, "Pictures");
    mkdirSync(documents, { recursive: true });
    // A 1x1 PNG, first of the set, and a note after it.
    const image = join(documents, "diagram.png");
    writeFileSync(image, Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/pHHd3wAAAABJRU5ErkJggg==", "base64"));
    const note = join(documents, "with-the-diagram.md");
    writeFileSync(note, "# With the diagram\n");
    // Every toast from now on, however short its life.
    await driver.execute(`
      window.__toasts = [];
      new MutationObserver(() => {
        for (const t of document.querySelectorAll(".mantine-Notification-root")) {
          if (!window.__toasts.includes(t.textContent)) window.__toasts.push(t.textContent);
        }
      }).observe(document.body, { childList: true, subtree: true });`);
    await importDropped(app, [image, note]);
    const imports = ".plx-app-page-mount[data-page-id='imports']";
    await until("the imported image open with its picture", () => driver.execute(`
      const title = document.querySelector("${imports} .plx-file-detail-title")?.title ?? "";
      const img = document.querySelector("${imports} .plx-detail-pane img");
      return /^imports\\/\\d{8}-diagram\\.png\\.md$/.test(title) && img !== null && img.naturalWidth === 1;`));
    assert.equal(await driver.execute(CURRENT_PAGE), "imports");
    assert.deepEqual(await driver.execute("return window.__toasts"), [], "no toast over the result");
  });

  it("keeps the picture of a note dropped together with it: the note shows it under its new name", async () => {
    const { driver, home } = app;
    const trip = join(home, "Trip");
    mkdirSync(trip, { recursive: true });
    const note = join(trip, "trip.md");
    writeFileSync(note, "# Trip\n\n![the map](map.png)\n");
    const map = join(trip, "map.png");
    writeFileSync(map, Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/pHHd3wAAAABJRU5ErkJggg==", "base64"));
    await importDropped(app, [note, map]);
    const imports = ".plx-app-page-mount[data-page-id='imports']";
    // The note opens first, its picture read from the copy of map.png.
    await until("the note open with its picture", () => driver.execute(`
      const title = document.querySelector("${imports} .plx-file-detail-title")?.title ?? "";
      const img = document.querySelector("${imports} .plx-detail-pane img[alt='the map']");
      return title === "imports/trip.md" && img !== null && img.complete && img.naturalWidth === 1;`));
    assert.match(readFileSync(join(home, ".penlore", "imports", "trip.md"), "utf8"), /!\[the map\]\(\d{8}-map\.png\)/);
    assert.equal(await driver.execute(
      `return document.querySelector("${imports} .plx-detail-pane .plx-markdown-image-missing") === null`), true);
    assert.ok(existsSync(note) && readFileSync(note, "utf8").includes("](map.png)"), "the original note stays as it was");
  });
});
