// The setup wizard in the real application: a fresh HOME shows it without the
// sidebar, and a local setup creates the repository and reaches the dashboard.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import { elementId, envWithHome, reloadPage, screenshotThemes, startApp, until } from "./support.mjs";

// Clicks the button whose text is `label`; false while there is none or it is disabled.
const CLICK = `
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
  if (!button || button.disabled) return false;
  button.click();
  return true;
`;
const STEP = "return document.querySelector(\"[data-page='setup']\")?.dataset.step ?? null";

describe("setup wizard in a fresh home", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  const click = (label) => until(`the button ${label}`, () => app.driver.execute(CLICK, [label]));
  const step = (name) => until(`the ${name} step`, async () => (await app.driver.execute(STEP)) === name);

  it("shows the wizard without a sidebar, in both themes", async () => {
    const { driver } = app;
    await step("language");
    assert.equal(await driver.execute("return document.querySelector('.plx-sidebar')"), null);
    await screenshotThemes(driver, "penlore-setup-wizard", { ready: "return document.querySelector('.plx-setup-option') !== null" });
    await screenshotThemes(driver, "penlore-setup-storage", {
      prepare: async () => {
        await click("Continue");
        await step("storage");
        await driver.execute("[...document.querySelectorAll('.plx-setup-option')][1].click()");
        await driver.execute("document.querySelector('.plx-setup-provider').click()");
      },
      ready: "return document.querySelector('.plx-setup-input') !== null",
    });
  });

  it("sets up a local repository with Claude Code and enters the dashboard with the sidebar, the integration shown as set up", async () => {
    const { driver, home } = app;
    await reloadPage(driver);
    await step("language");
    await click("Continue");
    await step("storage");
    await click("Continue");
    await step("editors");
    await driver.execute("[...document.querySelectorAll('.plx-setup-option')].find((o) => o.textContent.includes('Claude Code')).click()");
    await click("Set Up Penlore");
    await until("the end of the setup", async () => (await driver.execute(STEP)) === "done", 60000);
    assert.equal(await driver.execute("return document.querySelector('.plx-setup-result-title').textContent"), "You're all set!");
    assert.ok(await driver.execute("return document.querySelectorAll('.plx-setup-results li[data-ok=\"true\"]').length > 0"));
    assert.equal(await driver.execute("return document.querySelectorAll('.plx-setup-results li[data-ok=\"false\"]').length"), 0);

    await click("Enter Penlore");
    await until("the dashboard with the sidebar", () => driver.execute(
      "return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId === 'dashboard' && document.querySelector('.plx-sidebar') !== null"));
    // What the wizard set up shows at once: the checklist's editor step is
    // done and its first-save step no longer asks for an editor, and the
    // settings page's switch is on, without a refresh.
    const checklist = (id) => `document.querySelector("[data-testid='onboarding'] [data-step='${id}']")`;
    await until("the editor step done", () => driver.execute(`return ${checklist("editor")}?.dataset.done === "true"`));
    assert.equal(await driver.execute(`return ${checklist("save")}.textContent.includes("Set up Claude Code, Cursor, or Codex first")`), false);
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='settings']").click()`);
    await until("the Claude Code switch on", () => driver.execute(
      "return document.querySelector(\".plx-settings-row[data-row='claude-integration'] [data-enabled]\")?.dataset.enabled === 'true'"));
    const root = join(home, ".penlore");
    assert.ok(existsSync(join(root, ".git")), "a Git repository in ~/.penlore");
    const log = execFileSync("git", ["-C", root, "log", "--oneline"], { env: envWithHome(home) }).toString();
    assert.ok(log.trim().length > 0, "with a first commit");

    // The window opens on the pages from now on.
    await reloadPage(driver);
    await until("the pages after a reload", () => driver.execute(
      "return document.getElementById('root')?.dataset.appReady === 'true' && document.querySelector('.plx-sidebar') !== null"));
    assert.equal(await driver.execute("return document.querySelector(\"[data-page='setup']\")"), null);
  });

  it("shows why a remote that cannot be used failed, and keeps its onboarding step open", async () => {
    const { driver, home } = app;
    // Without its repository the data directory is not set up: the wizard again.
    rmSync(join(home, ".penlore"), { recursive: true, force: true });
    await reloadPage(driver, "localStorage.removeItem('penlore-onboarding-state')");
    await step("language");
    await click("Continue");
    await step("storage");
    await driver.execute("[...document.querySelectorAll('.plx-setup-option')][1].click()");
    await driver.execute("[...document.querySelectorAll('.plx-setup-provider')].at(-1).click()");
    const missing = join(home, "nowhere.git");
    const input = await elementId(driver, ".plx-setup-input");
    await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: missing });
    await click("Continue");
    await step("editors");
    await click("Set Up Penlore");
    await until("the first sync's outcome", async () => (await driver.execute(STEP)) === "done", 120000);
    const done = await driver.execute(`
      const body = document.querySelector(".plx-setup-done");
      return { sync: body?.dataset.firstSync, title: body?.querySelector(".plx-setup-result-title")?.textContent,
               error: body?.querySelector(".plx-error-details-summary")?.textContent ?? "" };`);
    assert.equal(done.sync, "failed");
    assert.equal(done.title, "Set up, but the first sync failed");
    assert.match(done.error, /The remote is not a Git repository/);
    await click("Details");
    assert.ok((await driver.execute("return document.querySelector('.plx-error-details-text')?.textContent ?? ''")).includes(missing));
    // The local repository stands whatever the remote did.
    assert.ok(existsSync(join(home, ".penlore", ".git")));

    await click("Enter Penlore Anyway");
    await until("the onboarding card", () => driver.execute("return document.querySelector(\"[data-testid='onboarding'] [data-step='remote']\") !== null"));
    assert.equal(await driver.execute("return document.querySelector(\"[data-testid='onboarding'] [data-step='remote']\").dataset.done"), "false");
  });
});
