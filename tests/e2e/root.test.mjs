// The root view in the real application: the pages with their sidebar once a
// repository exists, page switches, and pictures of the sidebar in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { screenshotThemes, startApp, until } from "./support.mjs";

const CURRENT_PAGE = "return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId ?? null";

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
});
