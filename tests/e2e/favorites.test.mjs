// The favorites page in the real application: a star set on the notes page
// appears on the favorites page and opens in its reader, in both themes.
import { after, before, describe, it } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CLICK_CONTAINING, screenshotThemes, startApp, until } from "./support.mjs";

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
});
