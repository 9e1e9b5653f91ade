// The settings page in Chromium with the mock shell: switches before and
// after the settings are known, the language switch, the shortcut recorder
// and Reset, the changelog and the sync-log dialogs.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";
import { DEFAULT_SETTINGS, REPOSITORY_STATUS } from "./support/records.mjs";

const { mount } = componentHarness();

const SETTINGS = DEFAULT_SETTINGS;

const DEFAULTS = {
  ...SETTINGS.shortcuts,
  refresh_selected: "CmdOrCtrl+R",
  favorite_selected: "CmdOrCtrl+Shift+S",
  toggle_split_preview: "CmdOrCtrl+\\",
  copy_selected: "CmdOrCtrl+Shift+C",
  more_actions: "CmdOrCtrl+.",
};

function mountSettings(commands = {}, options = {}) {
  return mount({
    component: "tests/browser/fixtures/SettingsPageWithStores.tsx",
    spies: ["onNavigate"],
    commands: {
      get_settings: { value: SETTINGS },
      get_app_meta: { value: { version: "1.0.112", release_time: "", requires_cli: false, recommended_cli_version: "1.0.112", updates_configured: false } },
      get_status: { value: REPOSITORY_STATUS },
      get_branch: { value: "main" },
      get_claude_integration_status: { value: false },
      get_cursor_integration_status: { value: false },
      get_cli_status: { value: { installed: false, path: "", version: "", recommended_version: "1.0.112", version_matches: false } },
      set_autostart: { value: "Auto-start enabled" },
      set_shortcuts: { value: "ok" },
      ...commands,
    },
    ...options,
  });
}

const recorder = (view, id) => view.page.locator(`[data-shortcut='${id}'] [data-shortcut-recorder]`);

async function expandShortcuts(view) {
  await view.page.getByRole("button", { name: "Expand" }).click();
  await recorder(view, "global_search").waitFor();
}

/** The settings page with a desktop side that stores the import size it is sent. */
async function mountImportSize() {
  let stored = 2048;
  const view = await mountSettings({
    set_import_file_size_limit_kb: ({ kb }) => {
      stored = kb;
      return { value: "ok" };
    },
    get_settings: () => ({ value: { ...SETTINGS, import_file_size_limit_kb: stored } }),
  });
  const row = view.page.locator("[data-row='import-size']");
  const thumb = row.getByRole("slider");
  await thumb.waitFor();
  const track = await row.locator(".plx-settings-slider").boundingBox();
  return { view, row, thumb, track, stored: () => stored };
}

describe("settings page", () => {
  it("offers control copy/paste only on Apple platforms, where Ctrl+C and Ctrl+V are not copy and paste", async () => {
    for (const [platform, shown] of [[undefined, 0], ["Linux x86_64", 0], ["Win32", 0], ["MacIntel", 1]]) {
      const view = await mountSettings({ set_control_copy_paste: { value: "Control copy/paste enabled" } }, { platform });
      const { page, shell } = view;
      await page.locator("[data-row='import-size']").waitFor();
      await shell.settled();
      assert.equal(await page.locator("[data-row='control-copy-paste']").count(), shown, `platform ${platform}`);
      assert.equal(await page.getByText("Control copy/paste").count(), shown, `platform ${platform}`);
      assert.deepEqual(view.errors, []);
      await view.close();
    }
  });

  it("ignores switch clicks until the settings are known", async () => {
    const view = await mountSettings({ get_settings: { hold: true } });
    await view.shell.waitForCall("get_settings");
    const launch = view.page.getByRole("switch", { name: "Launch at login" });
    await launch.click();
    await view.page.getByRole("switch", { name: "Auto-start clipboard monitor" }).click();
    assert.equal(await launch.getAttribute("data-enabled"), "false");
    assert.equal(await view.page.locator("[data-row='import-size'] .plx-settings-range-value").textContent(), "2 MB");
    assert.equal(view.shell.calls("set_autostart").length, 0);
    assert.equal(view.shell.calls("set_clipboard_autostart").length, 0);

    view.shell.release("get_settings", { value: { ...SETTINGS, import_file_size_limit_kb: 4096 } });
    await view.page.locator("[data-row='import-size'] .plx-settings-range-value", { hasText: "4 MB" }).waitFor();
    // Known now: the click sends the opposite of the stored flag and reads the settings again.
    const reads = view.shell.calls("get_settings").length;
    view.shell.answer("get_settings", { value: { ...SETTINGS, autostart: true } });
    await launch.click();
    await view.shell.waitForCall("get_settings", reads + 1);
    assert.deepEqual(view.shell.calls("set_autostart").map((c) => c.args), [{ enabled: true }]);
    await view.page.waitForFunction(
      () => document.querySelector("[data-row='launch-at-login'] [role='switch']").dataset.enabled === "true");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("switches the language first and keeps it switched when the desktop side refuses", async () => {
    const view = await mountSettings({ set_language: { hold: true } });
    await view.page.getByRole("button", { name: "中文" }).click();
    await view.shell.waitForCall("set_language");
    // The page speaks Chinese before the desktop side answers.
    await view.page.getByRole("heading", { name: "设置" }).waitFor();
    view.shell.release("set_language", { error: "config.toml: Permission denied" });
    // The failure speaks the language just chosen.
    await view.page.getByText("错误：config.toml: Permission denied").waitFor();
    assert.deepEqual(view.shell.calls("set_language").map((c) => c.args), [{ lang: "zh" }]);
    assert.equal(await view.page.getByRole("heading", { name: "设置" }).count(), 1);
    assert.equal(await view.page.evaluate(() => localStorage.getItem("penlore-locale")), "zh");
    await view.close();
  });

  it("records a shortcut: a letter alone is ignored, Escape ends, F5 alone is taken", async () => {
    const view = await mountSettings();
    await expandShortcuts(view);
    const button = recorder(view, "quick_note");
    await button.click();
    assert.equal(await button.textContent(), "Press keys");
    await button.press("q");
    assert.equal(await button.textContent(), "Press keys");
    await button.press("Escape");
    assert.equal(await button.textContent(), "Ctrl+N");
    assert.equal(view.shell.calls("set_shortcuts").length, 0);

    await button.click();
    await button.press("F5");
    await view.page.getByText("Saved").waitFor();
    const sent = view.shell.calls("set_shortcuts").map((c) => c.args.shortcuts);
    assert.deepEqual(sent, [{ ...DEFAULTS, quick_note: "F5" }]);
    // The five the desktop side does not keep stay in the window.
    assert.deepEqual(JSON.parse(await view.page.evaluate(() => localStorage.getItem("penlore-ui-shortcuts"))), {
      refresh_selected: "CmdOrCtrl+R",
      favorite_selected: "CmdOrCtrl+Shift+S",
      toggle_split_preview: "CmdOrCtrl+\\",
      copy_selected: "CmdOrCtrl+Shift+C",
      more_actions: "CmdOrCtrl+.",
    });
    await view.close();
  });

  it("stops a conflicting or system-wide bare shortcut before sending it", async () => {
    const view = await mountSettings();
    await expandShortcuts(view);
    await recorder(view, "quick_note").click();
    await recorder(view, "quick_note").press("Control+k");
    await view.page.getByText("Search in app conflicts with Quick note").waitFor();
    await recorder(view, "global_search").click();
    await recorder(view, "global_search").press("Shift+KeyA");
    await view.page.getByText(/Global search needs Ctrl, Alt or Super/).waitFor();
    assert.equal(view.shell.calls("set_shortcuts").length, 0);
    await view.close();
  });

  it("shows a shortcut's refusal clear of the key button it is about, at 960 by 680", async () => {
    const view = await mountSettings({}, { viewport: { width: 960, height: 680 } });
    const { page } = view;
    await expandShortcuts(view);
    const button = recorder(view, "more_actions");
    // The row at the foot of the window, where the toasts stand by default.
    await button.evaluate((element) => element.scrollIntoView({ block: "end" }));
    await button.click();
    await button.press("Control+k");
    await page.getByText("Search in app conflicts with More actions").waitFor();
    // Where the toast comes to rest: shown in full and in the same place at two looks in a row.
    await page.waitForFunction(() => {
      const toast = document.querySelector(".mantine-Notification-root");
      if (!toast || getComputedStyle(toast).opacity !== "1") return false;
      const box = JSON.stringify(toast.getBoundingClientRect());
      const resting = window.__toastBox === box;
      window.__toastBox = box;
      return resting;
    }, null, { polling: 200 });
    const covered = await page.evaluate(() => {
      const key = document.querySelector("[data-shortcut='more_actions'] [data-shortcut-recorder]").getBoundingClientRect();
      const toast = document.querySelector(".mantine-Notification-root").getBoundingClientRect();
      return toast.right > key.left && toast.left < key.right && toast.bottom > key.top && toast.top < key.bottom;
    });
    assert.equal(covered, false);
    assert.equal(await button.getAttribute("data-recording"), "true", "still recording: the user tries another key");
    await view.close();
  });

  it("sends the eleven defaults on Reset and shows the desktop side's refusal", async () => {
    const view = await mountSettings({ set_shortcuts: { error: "Failed to register Ctrl+Shift+G: taken" } });
    await expandShortcuts(view);
    await view.page.getByRole("button", { name: "Reset", exact: true }).click();
    await view.page.getByText("Failed to register Ctrl+Shift+G: taken").waitFor();
    assert.deepEqual(view.shell.calls("set_shortcuts").map((c) => c.args.shortcuts), [DEFAULTS]);
    await view.close();
  });

  it("shows the version line and the empty changelog, and no update area without an endpoint", async () => {
    const view = await mountSettings();
    await view.page.getByText("v1.0.112 · Local build").waitFor();
    assert.equal(await view.page.getByRole("button", { name: "Check for Updates" }).count(), 0);
    await view.page.getByRole("button", { name: "Changelog" }).click();
    const dialog = view.page.getByRole("dialog", { name: "Changelog" });
    await dialog.getByText("No changelog available").waitFor();
    // A click on the backdrop closes it.
    await view.page.mouse.click(5, 5);
    await dialog.waitFor({ state: "detached" });
    // The open dialog holds the focus, and Escape closes it, giving the
    // focus back to the button that opened it.
    const opener = view.page.getByRole("button", { name: "Changelog" });
    await opener.focus();
    await view.page.keyboard.press("Enter");
    await dialog.waitFor();
    await view.page.waitForFunction(() => document.activeElement?.getAttribute("role") === "dialog");
    await view.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await opener.evaluate((button) => document.activeElement === button), true);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("offers the update check when an endpoint is built in", async () => {
    const view = await mountSettings({
      get_app_meta: { value: { version: "1.0.112", release_time: "2026-06-07 14:46:00 UTC", requires_cli: false, recommended_cli_version: "1.0.112", updates_configured: true } },
    });
    await view.page.getByText("v1.0.112 · 2026-06-07 14:46:00 UTC").waitFor();
    await view.page.getByRole("button", { name: "Check for Updates" }).waitFor();
    await view.close();
  });

  it("walks the update area through checking, available, download progress and a failed install", async () => {
    const update = { rid: 4, version: "1.0.113", notes: null, pub_date: null };
    const view = await mountSettings({
      get_app_meta: { value: { version: "1.0.112", release_time: "", requires_cli: false, recommended_cli_version: "1.0.112", updates_configured: true } },
      "plugin:updater|check": { hold: true },
      "plugin:updater|download_and_install": { hold: true },
      "plugin:log|log": { value: null },
    });
    const area = view.page.locator(".plx-settings-update");
    await view.page.getByRole("button", { name: "Check for Updates" }).click();
    await area.getByText("Checking...").waitFor();
    view.shell.release("plugin:updater|check", { value: update });
    await area.getByText("New version v1.0.113 available").waitFor();

    await view.page.getByRole("button", { name: "Install Update" }).click();
    await view.shell.waitForCall("plugin:updater|check", 2);
    view.shell.release("plugin:updater|check", { value: update });
    const download = await view.shell.waitForCall("plugin:updater|download_and_install");
    assert.equal(download.args.rid, 4);
    const bar = view.page.getByRole("progressbar", { name: "Downloading..." });
    await bar.waitFor();
    const channel = download.args.onEvent;
    await view.shell.emit(channel, { event: "Started", data: { contentLength: 200 } });
    await view.shell.emit(channel, { event: "Progress", data: { chunkLength: 50 } });
    await area.getByText("25%").waitFor();
    assert.equal(await bar.getAttribute("value"), "25");
    // More than announced never shows more than 100.
    await view.shell.emit(channel, { event: "Progress", data: { chunkLength: 300 } });
    await area.getByText("100%").waitFor();

    view.shell.release("plugin:updater|download_and_install", { error: "The update's signature does not match the downloaded file" });
    await area.getByText("The update's signature does not match the downloaded file").waitFor();
    assert.equal(await area.locator("[data-tone='danger']").count(), 1);
    assert.equal(view.shell.calls("plugin:process|restart").length, 0);

    // An error without a text says so, and the check is offered again.
    await view.page.getByRole("button", { name: "Check for Updates" }).click();
    await view.shell.waitForCall("plugin:updater|check", 3);
    view.shell.release("plugin:updater|check", { error: "" });
    await area.getByText("Update check failed").waitFor();
    await view.page.getByRole("button", { name: "Check for Updates" }).click();
    await view.shell.waitForCall("plugin:updater|check", 4);
    view.shell.release("plugin:updater|check", { value: null });
    await area.getByText("Up to date").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("lists the sync logs, copies them all and clears them only after asking", async () => {
    const logs = [
      { filename: "sync-2026-06-02.log", content: "push failed\n  remote: denied" },
      { filename: "sync-2026-06-01.log", content: "pull failed" },
    ];
    const view = await mountSettings({
      get_sync_logs: { value: logs },
      "plugin:clipboard-manager|write_text": { value: null },
      "plugin:dialog|ask": { value: false },
      clear_sync_logs: { value: "ok" },
    });
    await view.page.getByRole("button", { name: "View" }).click();
    const dialog = view.page.getByRole("dialog", { name: "Sync logs" });
    await dialog.getByText("sync-2026-06-01.log").waitFor();
    assert.equal(await dialog.evaluate((box) => box.contains(document.activeElement)), true, "the focus moved into the dialog");
    await dialog.getByRole("button", { name: "Copy all" }).click();
    await view.page.getByText("Sync logs copied").waitFor();
    assert.deepEqual(view.shell.calls("plugin:clipboard-manager|write_text").map((c) => c.args.text), [
      "===== sync-2026-06-02.log =====\npush failed\n  remote: denied\n\n===== sync-2026-06-01.log =====\npull failed",
    ]);

    await dialog.getByRole("button", { name: "Clear" }).click();
    await view.shell.waitForCall("plugin:dialog|ask", 1);
    assert.equal(view.shell.calls("clear_sync_logs").length, 0, "declined: nothing cleared");
    view.shell.answer("plugin:dialog|ask", { value: true });
    await dialog.getByRole("button", { name: "Clear" }).click();
    await dialog.getByText("No sync failure logs").waitFor();
    assert.equal(view.shell.calls("clear_sync_logs").length, 1);
    assert.equal(await dialog.getByRole("button", { name: "Copy all" }).isDisabled(), true);
    assert.equal(await dialog.getByRole("button", { name: "Clear" }).isDisabled(), true);
    await view.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await view.close();
  });

  it("asks before an emptied remote field removes the remote, and sends a typed one trimmed", async () => {
    let remote = "git@github.com:me/notes.git";
    const view = await mountSettings({
      get_status: () => ({ value: { ...REPOSITORY_STATUS, git_remote: remote } }),
      "plugin:dialog|ask": { value: false },
      set_remote: ({ url }) => {
        remote = url;
        return { value: "ok" };
      },
    });
    const row = view.page.locator("[data-row='remote']");
    await row.getByText("git@github.com:me/notes.git").waitFor();
    await row.getByRole("button", { name: "Edit" }).click();
    const field = row.getByRole("textbox");
    await field.fill("");
    await field.press("Enter");
    await view.shell.waitForCall("plugin:dialog|ask");
    assert.equal(view.shell.calls("set_remote").length, 0, "declined: the remote stays");

    view.shell.answer("plugin:dialog|ask", { value: true });
    await field.press("Enter");
    await view.page.getByText("Removed").waitFor();
    await row.getByRole("button", { name: "Add" }).click();
    // A URL of none of git's forms is not saved.
    await row.getByRole("textbox").fill("::not a remote::");
    await row.getByRole("textbox").press("Enter");
    await view.page.getByText("Penlore syncs over SSH, HTTPS, git:// and file:// addresses and local paths only.").waitFor();
    await row.getByRole("textbox").fill("  git@github.com:me/other.git ");
    await row.getByRole("textbox").press("Enter");
    await view.page.getByText("Saved").waitFor();
    assert.deepEqual(view.shell.calls("set_remote").map((c) => c.args), [
      { url: "", accessToken: null },
      { url: "git@github.com:me/other.git", accessToken: null },
    ]);
    await row.getByText("git@github.com:me/other.git").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("commits the import size when a drag ends and when a stepping key is released, the right end being 20480", async () => {
    const { view, row, thumb, track } = await mountImportSize();
    const from = await thumb.boundingBox();
    await view.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await view.page.mouse.down();
    await view.page.mouse.move(track.x + track.width + 40, from.y + from.height / 2, { steps: 5 });
    await view.page.mouse.up();
    await row.locator(".plx-settings-range-value", { hasText: "20 MB" }).waitFor();
    await view.shell.waitForCall("set_import_file_size_limit_kb", 1);
    // A second release at the same end sends nothing.
    const end = await thumb.boundingBox();
    await view.page.mouse.move(end.x + end.width / 2, end.y + end.height / 2);
    await view.page.mouse.down();
    await view.page.mouse.up();
    await thumb.press("ArrowLeft");
    await thumb.press("ArrowLeft");
    let count = 2;
    while ((await view.shell.waitForCall("set_import_file_size_limit_kb", count)).args.kb !== 20280) count++;
    await view.shell.settled();
    assert.deepEqual(view.shell.calls("set_import_file_size_limit_kb").map((c) => c.args.kb), [20480, 20380, 20280]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("saves each key step made right after a drag, even when the slider reports the drag's end after the keys", async () => {
    const { view, row, thumb, track, stored } = await mountImportSize();
    const from = await thumb.boundingBox();
    await view.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await view.page.mouse.down();
    await view.page.mouse.move(track.x + track.width + 40, from.y + from.height / 2, { steps: 5 });
    await row.locator(".plx-settings-range-value", { hasText: "20 MB" }).waitFor();
    // A busy machine: the slider's own timers and frames run only once the keys are in.
    await view.page.clock.install();
    await view.page.clock.pauseAt(Date.now() + 60_000);
    await view.page.mouse.up();
    await thumb.press("ArrowLeft");
    await thumb.press("ArrowLeft");
    await view.page.clock.resume();
    let count = 1;
    while ((await view.shell.waitForCall("set_import_file_size_limit_kb", count)).args.kb !== 20280) count++;
    await view.shell.settled();
    // The drag's end once (the focus leaving the slider's body for its thumb commits it), then each step.
    assert.deepEqual(view.shell.calls("set_import_file_size_limit_kb").map((c) => c.args.kb), [20480, 20380, 20280]);
    assert.equal(await row.locator(".plx-settings-range-value").textContent(), "19.8 MB");
    assert.equal(stored(), 20280);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the keys' steps when the stored value a drag saved comes back late", async () => {
    let stored = 2048;
    let holdRefresh = false;
    let refreshHeld;
    const refreshAsked = new Promise((resolve) => (refreshHeld = resolve));
    const view = await mountSettings({
      set_import_file_size_limit_kb: ({ kb }) => {
        stored = kb;
        return { value: "ok" };
      },
      get_settings: () => {
        if (!holdRefresh) return { value: { ...SETTINGS, import_file_size_limit_kb: stored } };
        refreshHeld();
        return { hold: true };
      },
    });
    const row = view.page.locator("[data-row='import-size']");
    const thumb = row.getByRole("slider");
    await thumb.waitFor();
    const track = await row.locator(".plx-settings-slider").boundingBox();
    const from = await thumb.boundingBox();
    holdRefresh = true;
    await view.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await view.page.mouse.down();
    await view.page.mouse.move(track.x + track.width + 40, from.y + from.height / 2, { steps: 5 });
    await view.page.mouse.up();
    await view.shell.waitForCall("set_import_file_size_limit_kb", 1);
    // The settings read after the save answer only after the first step.
    await refreshAsked;
    await thumb.press("ArrowLeft");
    await row.locator(".plx-settings-range-value", { hasText: "19.9 MB" }).waitFor();
    holdRefresh = false;
    view.shell.release("get_settings", { value: { ...SETTINGS, import_file_size_limit_kb: 20480 } });
    await view.shell.settled();
    await thumb.press("ArrowLeft");
    let count = 2;
    while ((await view.shell.waitForCall("set_import_file_size_limit_kb", count)).args.kb !== 20280) count++;
    await row.locator(".plx-settings-range-value", { hasText: "19.8 MB" }).waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("saves the value that a plain click on the track shows, click after click", async () => {
    const { view, track, stored } = await mountImportSize();
    const sizeText = (kb) => (kb < 1024 ? `${kb} KB` : Number.isInteger(kb / 1024) ? `${kb / 1024} MB` : `${(kb / 1024).toFixed(1)} MB`);
    const saved = [];
    // A quick click: the button goes up before the next frame is drawn.
    const quickClick = (x, y) => view.page.evaluate(([x, y]) => {
      const target = document.elementFromPoint(x, y);
      const at = { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 };
      target.dispatchEvent(new MouseEvent("mousedown", { ...at, buttons: 1 }));
      target.dispatchEvent(new MouseEvent("mouseup", at));
    }, [x, y]);
    for (const fraction of [0.25, 0.75, 0.5]) {
      await quickClick(track.x + track.width * fraction, track.y + track.height / 2);
      const call = await view.shell.waitForCall("set_import_file_size_limit_kb", saved.length + 1);
      saved.push(call.args.kb);
      // The label shows what was saved and keeps showing it once the settings come back.
      await view.page.waitForFunction(
        ([kb, text]) => document.querySelector("[data-row='import-size'] .plx-settings-range-value")?.textContent === text &&
          document.querySelector("[data-row='import-size'] [role='slider']")?.getAttribute("aria-valuenow") === String(kb),
        [call.args.kb, sizeText(call.args.kb)]);
    }
    assert.ok(saved[0] < saved[2] && saved[2] < saved[1], `three different values in click order: ${saved}`);
    assert.equal(stored(), saved[2]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens the proxy field on Custom, saves the typed URL trimmed and restores the stored one on Escape", async () => {
    let stored = { proxy_mode: "system", proxy_url: "" };
    const view = await mountSettings({
      get_settings: () => ({ value: { ...SETTINGS, ...stored } }),
      set_proxy: ({ mode, url }) => {
        if (url === "127.0.0.1:8080") return { error: "Invalid proxy URL: relative URL without a base" };
        stored = { proxy_mode: mode === "custom" || mode === "none" ? mode : "system", proxy_url: url };
        return { value: "ok" };
      },
    });
    const row = view.page.locator("[data-row='proxy']");
    await row.getByRole("button", { name: "Custom" }).click();
    const field = row.getByRole("textbox");
    await field.waitFor();
    assert.deepEqual(view.shell.calls("set_proxy").map((c) => c.args), [{ mode: "custom", url: "" }]);

    await field.fill("127.0.0.1:8080");
    await field.press("Enter");
    await view.page.getByText("Invalid proxy URL: relative URL without a base").waitFor();
    await field.fill("  http://proxy.local:3128 ");
    await field.press("Enter");
    await view.page.getByText("Saved").waitFor();
    assert.deepEqual(view.shell.calls("set_proxy").at(-1).args, { mode: "custom", url: "http://proxy.local:3128" });

    await field.fill("http://typed.example:1");
    await field.press("Escape");
    assert.equal(await field.inputValue(), "http://proxy.local:3128");
    await row.getByRole("button", { name: "Direct" }).click();
    await field.waitFor({ state: "detached" });
    assert.deepEqual(view.shell.calls("set_proxy").at(-1).args, { mode: "none", url: "" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("reads the command-line tool's status and turns the Claude Code integration on in the page's language", async () => {
    let claude = false;
    const view = await mountSettings({
      get_cli_status: { value: { installed: true, path: "/usr/local/bin/penlore", version: "", recommended_version: "1.0.112", version_matches: false } },
      get_claude_integration_status: () => ({ value: claude }),
      setup_claude_integration: () => {
        claude = true;
        return { value: "enabled" };
      },
    }, { locale: "zh" });
    const cli = view.page.locator("[data-row='cli']");
    await cli.locator(".plx-settings-row-status[data-tone='warning']").getByText("v?").waitFor();
    await cli.getByText("/usr/local/bin/penlore").waitFor();
    // No install command is built in: the row says how to get the tool instead.
    await cli.getByText("请安装 penlore 命令行工具并确保它在 PATH 中，然后点击“检测 CLI”。").waitFor();

    const row = view.page.locator("[data-row='claude-integration']");
    await row.getByRole("switch").click();
    await view.page.getByText("Claude 集成已启用").waitFor();
    await view.page.waitForFunction(
      () => document.querySelector("[data-row='claude-integration'] [role='switch']").dataset.enabled === "true");
    assert.deepEqual(view.shell.calls("setup_claude_integration").map((c) => c.args), [{ lang: "zh" }]);
    // Turned on, the row offers to update the skills.
    assert.equal(await row.getByRole("button").count(), 1);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
