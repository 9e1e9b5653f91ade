// The settings page in the real application: a new global search shortcut
// recorded on the page brings the hidden window forward with the search
// field focused, "Launch at login" writes and removes the XDG entry, the
// Claude Code switch writes and removes its block, and both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { busNameOf, closeWindow, elementId, screenshotThemes, startApp, trayMenu, until, windowState } from "./support.mjs";

// WebDriver's key codes.
const CONTROL = "\uE009";
const ALT = "\uE00A";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;

describe("settings page in the real application", () => {
  let app;
  let driver;

  const js = (script) => driver.execute(script);
  const clickCss = (css) => js(`document.querySelector(${JSON.stringify(css)}).click()`);
  const showSettings = async () => {
    await until("the sidebar", () => js(`return document.querySelector(".plx-sidebar-item[data-page-id='settings']") !== null`));
    await clickCss(".plx-sidebar-item[data-page-id='settings']");
    await until("the settings page", () =>
      js(`return document.querySelector("${mount("settings")}[data-active='true'] [data-page='settings']") !== null`));
  };
  const switchState = (row) => js(`return document.querySelector("[data-row='${row}'] [role='switch']").dataset.enabled`);

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    await showSettings();
  });

  after(async () => {
    await app?.stop();
  });

  it("takes a recorded global search shortcut that shows the window with the search field focused", async () => {
    await until("the shortcut card", () => js(`return document.querySelector("[data-card='shortcuts']") !== null`));
    await js(`[...document.querySelectorAll("[data-card='shortcuts'] button")].find((b) => b.textContent === "Expand").click()`);
    const css = "[data-shortcut='global_search'] [data-shortcut-recorder]";
    await until("the recorder", () => js(`return document.querySelector("${css}") !== null`));
    await js(`document.querySelector("${css}").focus(); document.querySelector("${css}").click()`);
    await until("recording", () => js(`return document.querySelector("${css}").dataset.recording === "true"`));
    await driver.request("POST", `/session/${driver.session}/actions`, {
      actions: [{
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: CONTROL }, { type: "keyDown", value: ALT },
          { type: "keyDown", value: "j" }, { type: "keyUp", value: "j" },
          { type: "keyUp", value: ALT }, { type: "keyUp", value: CONTROL },
        ],
      }],
    });
    const settingsFile = join(app.home, ".penlore/.metadata/desktop_settings.toml");
    await until("the stored shortcut", () => existsSync(settingsFile) && /global_search = "Ctrl\+Alt\+J"/.test(readFileSync(settingsFile, "utf8")));
    // The file is written before the page has the save's answer.
    await until("the recorder showing the shortcut", () =>
      js(`return document.querySelector("${css}").textContent === "Ctrl+Alt+J"`));

    await closeWindow("Penlore", app.pid);
    execFileSync("xdotool", ["key", "ctrl+alt+j"]);
    await until("the window shown", () => windowState("Penlore", app.pid) === "viewable");
    await until("the search page with its field focused", () =>
      js(`return document.querySelector("${mount("search")}[data-active='true']") !== null &&
        document.activeElement?.classList.contains("plx-search-input") === true`));
    await showSettings();
  });

  it("writes the start-at-login entry and removes it again", async () => {
    const entry = join(app.home, ".config/autostart/penlore.desktop");
    await clickCss("[data-row='launch-at-login'] [role='switch']");
    await until("the entry", () => existsSync(entry));
    assert.match(readFileSync(entry, "utf8"), /^Exec=".*\/penlore-desktop" --hidden$/m);
    assert.match(readFileSync(entry, "utf8"), /^Icon=penlore-desktop$/m);
    await until("the switch on", async () => (await switchState("launch-at-login")) === "true");
    await clickCss("[data-row='launch-at-login'] [role='switch']");
    await until("the entry removed", () => !existsSync(entry));
    await until("the switch off", async () => (await switchState("launch-at-login")) === "false");
  });

  it("writes the Claude Code block and removes it again", async () => {
    const claudeMd = join(app.home, ".claude/CLAUDE.md");
    await clickCss("[data-row='claude-integration'] [role='switch']");
    await until("the block", () => existsSync(claudeMd) && readFileSync(claudeMd, "utf8").includes("<!-- [penlore:start] -->"));
    await until("the switch on", async () => (await switchState("claude-integration")) === "true");
    await clickCss("[data-row='claude-integration'] [role='switch']");
    await until("the block removed", () => !existsSync(claudeMd) || !readFileSync(claudeMd, "utf8").includes("[penlore:start]"));
    await until("the switch off", async () => (await switchState("claude-integration")) === "false");
  });

  it("speaks the tray menu in the language chosen on the page", async () => {
    const bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
    const labels = () => trayMenu(bus).map((i) => i.label).filter((l) => !/^(Clipboard|剪贴板)/.test(l));
    assert.deepEqual(labels(), ["Open Penlore", "Quick Paste", "Sync to Git", "Capture Conversations", "Quit"]);
    const choose = (label) => js(`[...document.querySelectorAll("[data-row='language'] button")].find((b) => b.textContent === ${JSON.stringify(label)}).click()`);
    await choose("中文");
    await until("the Chinese tray menu", () => labels().join() === "打开 Penlore,快速粘贴,同步到 Git,捕获对话,退出");
    assert.match(trayMenu(bus).find((i) => i.label.startsWith("剪贴板"))?.label ?? "", /^剪贴板：(开|关)$/);
    await choose("English");
    await until("the English tray menu", () => labels().join() === "Open Penlore,Quick Paste,Sync to Git,Capture Conversations,Quit");
  });

  it("saves the import size that a click on the slider's track shows", async () => {
    const settingsFile = join(app.home, ".penlore/.metadata/desktop_settings.toml");
    const storedLimit = () => existsSync(settingsFile) ? Number(/import_file_size_limit_kb = (\d+)/.exec(readFileSync(settingsFile, "utf8"))?.[1]) : null;
    await elementId(driver, "[data-row='import-size'] .plx-settings-slider");
    const rect = await js(`const slider = document.querySelector("[data-row='import-size'] .plx-settings-slider");
      slider.scrollIntoView({ block: "center" });
      const r = slider.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };`);
    const shown = () => js(`return Number(document.querySelector("[data-row='import-size'] [role='slider']").getAttribute("aria-valuenow"))`);
    let last = storedLimit();
    for (const fraction of [0.3, 0.7, 0.45]) {
      // A plain click as the pointer makes it: press and release at one point, no move between.
      await driver.request("POST", `/session/${driver.session}/actions`, {
        actions: [{
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x: Math.round(rect.x + rect.width * fraction), y: Math.round(rect.y + rect.height / 2) },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        }],
      });
      await until(`a new stored size after the click at ${fraction}`, () => {
        const stored = storedLimit();
        return stored !== null && stored !== last;
      });
      last = storedLimit();
      await until(`the slider showing the stored ${last}`, async () => (await shown()) === last);
      // What the window shows is what was saved, also once the settings came back.
      assert.equal(await shown(), storedLimit());
    }
  });

  it("shows the page in both themes", async () => {
    await screenshotThemes(driver, "penlore-settings", {
      prepare: showSettings,
      ready: `return document.querySelector("[data-row='data-dir'] .plx-settings-copy-value") !== null`,
    });
  });
});
