// The favorites page in the real application: a star set on the notes page
// appears on the favorites page and opens in its reader, in both themes; a
// star whose file was deleted outside the application stays with that name
// and never passes to a new note.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CLICK_CONTAINING, elementId, screenshotThemes, startApp, until } from "./support.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;


describe("favorites page in the real application", () => {
  let app;
  let driver;
  const rel = "notes/scratch/2026-06-01-901.md";

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    const root = join(app.home, ".penlore");
    mkdirSync(join(root, "notes/scratch"), { recursive: true });
    writeFileSync(join(root, rel), "---\ndate: 2026-06-01T10:00:00Z\n---\n\nstarred from the notes page\n");
  });
  after(async () => {
    await app?.stop();
  });

  const click = (selector, text) => until(`${selector} ${text}`, () => driver.execute(CLICK_CONTAINING, [selector, text]));
  const showPage = async (id) => {
    await until(`the ${id} item`, () => driver.execute(`return document.querySelector(".plx-sidebar-item[data-page-id='${id}']") !== null`));
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await until(`the ${id} page`, () => driver.execute(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };
  const openStarred = async () => {
    await showPage("favorites");
    await click(`${mount("favorites")} .plx-file-list-item`, "starred from the notes page");
  };
  const readerShows = `return [...document.querySelectorAll("${mount("favorites")} .plx-detail-pane p")].some((p) => p.textContent === "starred from the notes page") &&
    document.querySelector("${mount("favorites")} .plx-file-detail-title")?.title === "${rel}"`;

  it("lists a star set on the notes page and reads it, in both themes", async () => {
    await showPage("notes");
    await click(`${mount("notes")} .plx-file-list-item`, "starred from the notes page");
    await until("the add-favorite star", () => driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Add favorite']") !== null`));
    await driver.execute(`document.querySelector("${mount("notes")} button[aria-label^='Add favorite']").click()`);
    await until("the star set", () => driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Remove favorite']") !== null`));

    await openStarred();
    await until("the favorite in the reader", () => driver.execute(readerShows));
    await screenshotThemes(driver, "penlore-favorites", { prepare: openStarred, ready: readerShows });
  });

  it("never gives a new note the name of a starred note deleted outside the application", async () => {
    const call = async (cmd, args) => {
      const answer = await driver.call(cmd, args);
      assert.ok(answer.ok, `${cmd}: ${JSON.stringify(answer.error)}`);
      return answer.value;
    };
    const made = [];
    for (const content of ["first of the day", "second of the day", "third of the day"]) made.push((await call("create_note", { content })).path);
    const starred = made[2];
    assert.match(starred, /^notes\/scratch\/\d{4}-\d{2}-\d{2}-003\.md$/);
    await showPage("notes");
    await click(`${mount("notes")} .plx-file-list-item`, "third of the day");
    await until("the add-favorite star", () => driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Add favorite']") !== null`));
    await driver.execute(`document.querySelector("${mount("notes")} button[aria-label^='Add favorite']").click()`);
    await until("the star set", () => driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Remove favorite']") !== null`));

    // Deleted with another program, then a new note written in the window.
    rmSync(join(app.home, ".penlore", starred));
    const composer = `${mount("notes")} .plx-note-composer-input`;
    await until("the composer", () => driver.execute(`return document.querySelector("${composer}") !== null`));
    const input = await elementId(driver, composer);
    await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: "written after the deletion\uE007" });
    await until("the new note in the list", () => driver.execute(
      `return [...document.querySelectorAll("${mount("notes")} .plx-file-list-item")].some((r) => r.textContent.includes("written after the deletion"))`));
    await click(`${mount("notes")} .plx-file-list-item`, "written after the deletion");
    await until("the new note open", () => driver.execute(`return document.querySelector("${mount("notes")} .plx-file-detail-title")?.title?.startsWith("notes/scratch/") &&
      [...document.querySelectorAll("${mount("notes")} .plx-detail-pane p")].some((p) => p.textContent === "written after the deletion")`));
    const opened = await driver.execute(`return document.querySelector("${mount("notes")} .plx-file-detail-title").title`);
    assert.notEqual(opened, starred, "the new note has a name of its own");
    // Its star asks to be set: the new note is not a favorite.
    await until("the new note's star, unset", () => driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Add favorite']") !== null`));
    assert.equal(await driver.execute(`return document.querySelector("${mount("notes")} button[aria-label^='Remove favorite']")`), null);
    const favorites = await call("list_favorites", {});
    assert.deepEqual(favorites.filter((f) => f.rel_path === starred).map((f) => f.exists), [false]);
    assert.equal(favorites.some((f) => f.rel_path === opened), false);
  });
});
