// The root view and the sidebar: start-up, the setup gate, page keys, the
// events that switch pages, files opened from outside and the error panel.
// The root view runs with stand-in pages (fixtures/RootViewProbe.tsx) that
// show the props they were given.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, mountComponent, openPage, serveDist, startHarness } from "./support/browser.mjs";
import { DEFAULT_SETTINGS, REPOSITORY_STATUS as STATUS } from "./support/records.mjs";

let browser;
let harness;
let server;

before(async () => {
  [browser, harness, server] = await Promise.all([launchBrowser(), startHarness(), serveDist()]);
});

after(async () => {
  await browser?.close();
  await harness?.close();
  server?.close();
});


function mountRoot(options = {}) {
  const { commands = {}, ...rest } = options;
  return mountComponent(browser, harness.base, {
    component: "tests/browser/fixtures/RootViewProbe.tsx",
    commands: { get_status: { value: STATUS }, ...commands },
    ...rest,
  });
}

// The current page and the props of every mounted stand-in page.
function pages(page) {
  return page.evaluate(() => {
    const mounts = [...document.querySelectorAll(".plx-app-page-mount")];
    return {
      current: mounts.find((m) => m.dataset.active === "true")?.dataset.pageId ?? null,
      mounted: mounts.map((m) => m.dataset.pageId),
      props: Object.fromEntries(
        [...document.querySelectorAll("[data-probe]")].map((p) => [p.dataset.probe, JSON.parse(p.dataset.props)]),
      ),
      sidebar: document.querySelector(".plx-sidebar") !== null,
      wizard: document.querySelector("[data-page='setup']") !== null,
    };
  });
}

async function waitForCurrent(page, id) {
  await page.waitForSelector(`.plx-app-page-mount[data-active='true'][data-page-id='${id}']`);
}

describe("start-up", () => {
  it("boots in order: sync status, notification actions, runtime, listeners, then app_ready", async () => {
    const { page, shell, errors, close } = await openPage(browser, `${server.base}/index.html?v=1.0.112`, {
      commands: { get_status: { value: STATUS } },
    });
    await page.waitForSelector("#root[data-app-ready='true']");
    const sequence = shell.calls().map((c) => (c.cmd === "plugin:event|listen" ? `listen ${c.args.event}` : c.cmd));
    assert.deepEqual(sequence.slice(0, 11), [
      "get_status",
      "listen git-sync-start",
      "listen git-sync-end",
      "listen git-sync-progress",
      "plugin:notification|register_listener",
      "get_runtime_info",
      "listen tray-clipboard-update",
      "listen clipboard-saved",
      "listen window-leave-requested",
      "listen quit-requested",
      "listen session-ending",
    ]);
    const rootListens = ["global-shortcut-search", "tray-toggle-clipboard", "quick-paste-open-page",
      "quick-paste-open-file", "system-open-file", "penlore-notification-navigate"];
    const at = (entry) => sequence.indexOf(entry);
    for (const event of rootListens) assert.ok(at(`listen ${event}`) > 10, event);
    assert.ok(at("app_ready") > at("listen system-open-file"));
    assert.equal(sequence.filter((s) => s === "app_ready").length, 1);
    assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
    await waitForCurrent(page, "dashboard");
    assert.equal(await page.locator(".plx-sidebar").count(), 1);
    assert.deepEqual(errors, []);
    await close();
  });

  it("runs the boot once under the development double mount", async () => {
    const view = await mountRoot();
    await view.page.waitForSelector("#root[data-app-ready='true']");
    await waitForCurrent(view.page, "dashboard");
    for (const cmd of ["get_runtime_info", "plugin:notification|register_listener", "app_ready", "get_settings"]) {
      assert.equal(view.shell.calls(cmd).length, 1, cmd);
    }
    assert.equal(view.shell.listeners("system-open-file").length, 1);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("setup gate", () => {
  it("shows the wizard without a sidebar once the status says not initialized; Ctrl+9 reaches settings", async () => {
    const view = await mountRoot({ commands: { get_status: { hold: true } } });
    const { page, shell } = view;
    await waitForCurrent(page, "dashboard");
    assert.equal((await pages(page)).sidebar, true);

    await shell.waitForCall("get_status");
    shell.release("get_status", { value: { ...STATUS, initialized: false } });
    await page.waitForSelector("[data-page='setup']");
    assert.deepEqual(await pages(page), { current: null, mounted: [], props: {}, sidebar: false, wizard: true });

    await page.keyboard.press("Control+9");
    await waitForCurrent(page, "settings");
    let seen = await pages(page);
    assert.deepEqual([seen.mounted, seen.sidebar, seen.wizard], [["dashboard", "settings"], false, false]);

    await page.keyboard.press("Control+1");
    await page.waitForSelector("[data-page='setup']");
    assert.equal((await pages(page)).sidebar, false);

    // A path from the quick-paste window waits for the repository; the last one wins.
    shell.answer("classify_external_open_target", ({ filePath }) => ({
      value: { kind: "external-file", page: "external-files", root: null, rel_path: null, file_path: filePath },
    }));
    await shell.waitForListener("quick-paste-open-file");
    await shell.emit("quick-paste-open-file", { filePath: "/tmp/first.md" });
    await shell.emit("quick-paste-open-file", "/tmp/second.md");
    await shell.settled();
    assert.equal(shell.calls("classify_external_open_target").length, 0);

    // A later status that reports the repository lifts the gate and opens the queued path.
    shell.answer("get_status", { value: STATUS });
    await shell.emit("git-sync-end", { ok: true, message: "Synced" });
    await waitForCurrent(page, "external-files");
    assert.deepEqual(shell.calls("classify_external_open_target").map((c) => c.args.filePath), ["/tmp/second.md"]);
    seen = await pages(page);
    assert.equal(seen.sidebar, true);
    assert.deepEqual(seen.mounted, ["dashboard", "settings", "external-files"]);
    assert.equal(seen.props["external-files"].openTarget.filePath, "/tmp/second.md");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the outcome of a setup the wizard ran, a failed first sync's too, until the user enters", async () => {
    const view = await mountRoot({
      commands: {
        get_status: { value: { ...STATUS, initialized: false } },
        init_penlore: { value: { success: true, steps: [], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: true } },
        sync_remote_init: { value: null },
      },
    });
    const { page, shell } = view;
    const button = (name) => page.getByRole("button", { name, exact: true });
    await button("Continue").click();
    await page.getByRole("radio", { name: /Sync to Git remote/ }).click();
    await page.getByRole("radio", { name: "Other / Self-hosted", exact: true }).click();
    await page.locator(".plx-setup-input").fill("/srv/nowhere.git");
    await button("Continue").click();
    await button("Set Up Penlore").click();
    await shell.waitForCall("sync_remote_init");

    // The setup made the repository: the status read at the sync's end says so.
    shell.answer("get_status", { value: STATUS });
    const reads = shell.calls("get_status").length;
    await shell.emit("git-sync-end", { ok: false, message: "remote check failed: The remote is not a Git repository" });
    await shell.waitForCall("get_status", reads + 1);
    await shell.settled();
    const seen = await pages(page);
    assert.deepEqual([seen.wizard, seen.sidebar], [true, false]);
    assert.equal(await page.locator("[data-first-sync='failed']").count(), 1);

    // What the setup installed is read again as the pages return: the
    // statuses read at start came before it.
    const before = ["get_claude_integration_status", "get_cursor_integration_status", "get_settings", "get_clipboard_status"].map(
      (command) => shell.calls(command).length,
    );
    shell.answer("get_claude_integration_status", { value: true });
    await button("Enter Penlore Anyway").click();
    await waitForCurrent(page, "dashboard");
    assert.equal((await pages(page)).sidebar, true);
    await shell.waitForCall("get_claude_integration_status", before[0] + 1);
    await shell.waitForCall("get_cursor_integration_status", before[1] + 1);
    await shell.waitForCall("get_settings", before[2] + 1);
    await shell.waitForCall("get_clipboard_status", before[3] + 1);
    await page.waitForFunction(() => window.__appStore.getState().claudeEnabled);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("leaving the window", () => {
  it("asks the application's own question before a reload drops unsaved edits, and reloads only on yes", async () => {
    const view = await mountRoot({ commands: { "plugin:dialog|ask": { value: false } } });
    const { page, shell } = view;
    await shell.waitForListener("window-leave-requested");
    await page.evaluate(() => {
      window.__markEditorDirty();
      window.__samePage = true;
    });
    await shell.emit("window-leave-requested", null);
    await shell.waitForCall("plugin:dialog|ask");
    const asked = shell.calls("plugin:dialog|ask")[0].args;
    assert.deepEqual([asked.title, asked.message, asked.yesButtonLabel, asked.noButtonLabel],
      ["Unsaved changes", "This document has unsaved changes. Discard them?", "Discard", "Cancel"]);
    await shell.settled();
    assert.equal(await page.evaluate(() => window.__samePage), true, "kept on no");

    shell.answer("plugin:dialog|ask", { value: true });
    const reloaded = page.waitForEvent("framenavigated");
    await shell.emit("window-leave-requested", null);
    await reloaded;
    await view.close();
  });
});

describe("keys and events", () => {
  it("switches pages by Ctrl+digit and the two shortcuts, from text fields too, counts focus requests; Escape leaves a field", async () => {
    const view = await mountRoot();
    const { page } = view;
    await waitForCurrent(page, "dashboard");

    const digits = ["dashboard", "search", "ai-records", "notes", "clipboard", "favorites", "claude-config",
      "external-files", "settings"];
    for (const [i, id] of digits.entries()) {
      await page.keyboard.press(`Control+${i + 1}`);
      await waitForCurrent(page, id);
    }
    assert.equal((await pages(page)).props.search.focusTrigger, 1);
    await page.keyboard.press("Control+2");
    await page.waitForSelector(`[data-probe='search'][data-props*='"focusTrigger":2']`);
    await page.keyboard.press("Control+k");
    await page.waitForSelector(`[data-probe='search'][data-props*='"focusTrigger":3']`);
    await page.keyboard.press("Control+n");
    await waitForCurrent(page, "notes");
    assert.equal((await pages(page)).props.notes.focusTrigger, 4);
    assert.equal("active" in (await pages(page)).props.settings, false);

    // In a text field its own keys stay its own; the page keys and the two
    // shortcuts act there too, and Escape leaves the field.
    await page.evaluate(() => {
      const field = document.body.appendChild(document.createElement("textarea"));
      field.id = "field";
      field.focus();
    });
    await page.keyboard.type("kn4");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement?.id === "field"), false, "Escape left the field");
    assert.equal(await page.inputValue("#field"), "kn4");
    assert.equal((await pages(page)).current, "notes");
    await page.focus("#field");
    await page.keyboard.press("Control+1");
    await waitForCurrent(page, "dashboard");
    await page.focus("#field");
    await page.keyboard.press("Control+k");
    await page.waitForSelector(`[data-probe='search'][data-props*='"focusTrigger":5']`);
    await page.focus("#field");
    await page.keyboard.press("Control+n");
    await waitForCurrent(page, "notes");
    assert.equal(await page.inputValue("#field"), "kn4", "the shortcuts typed nothing");
    await page.evaluate(() => document.getElementById("field").remove());

    // The sidebar focus marker: only the current entry shows it; ArrowRight hands the focus back.
    await page.evaluate(() => window.__pageProps.notes.onFocusSidebar());
    await page.waitForSelector(".plx-sidebar-item[data-focused='true'][data-page-id='notes']");
    assert.equal(await page.locator(".plx-sidebar-item[data-focused='true']").count(), 1);
    await page.keyboard.press("ArrowRight");
    await page.waitForSelector(`[data-probe='notes'][data-props*='"enterTrigger":1']`);
    assert.equal(await page.locator(".plx-sidebar-item[data-focused='true']").count(), 0);

    await page.click(".plx-sidebar-item[data-page-id='imports']");
    await waitForCurrent(page, "imports");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("follows the stored shortcuts and the shell's events", async () => {
    const shortcuts = { ...DEFAULT_SETTINGS.shortcuts, app_search: "CmdOrCtrl+J", quick_note: "Alt+N" };
    const view = await mountRoot({ commands: { get_settings: { value: { ...DEFAULT_SETTINGS, shortcuts } } } });
    const { page, shell } = view;
    await shell.waitForCall("get_settings");
    await page.waitForFunction(() => document.querySelector(".plx-app-page-mount"));
    await page.keyboard.press("Alt+n");
    await waitForCurrent(page, "notes");
    await page.keyboard.press("Control+j");
    await waitForCurrent(page, "search");

    await shell.waitForListener("tray-toggle-clipboard");
    await shell.emit("tray-toggle-clipboard");
    await waitForCurrent(page, "clipboard");
    await shell.emit("quick-paste-open-page", { page: "dashboard" });
    await shell.emit("quick-paste-open-page", { page: "settings" });
    await waitForCurrent(page, "settings");
    await shell.emit("global-shortcut-search");
    await waitForCurrent(page, "search");
    // Alt+N, Ctrl+J, the quick-paste request for settings and the global shortcut each asked for the focus.
    assert.equal((await pages(page)).props.search.focusTrigger, 4);

    // A notification target, delivered as a window event.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("penlore-notification-navigate",
      { detail: { page: "ai-records", aiRecordsTab: "plans", openPath: "plans/p.md" } })));
    await waitForCurrent(page, "ai-records");
    assert.equal((await pages(page)).props.search.openFilePath, "plans/p.md");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens files from outside on the page that shows them, and reports what it cannot open", async () => {
    const targets = {
      "/h/.penlore/conversations/c.md": { kind: "sync", page: "conversations", root: null, rel_path: "conversations/c.md" },
      "/h/.claude/CLAUDE.md": { kind: "editor", page: "editor-home", root: "claude", rel_path: "CLAUDE.md" },
      "/tmp/a.md": { kind: "external-file", page: "external-files", root: null, rel_path: null },
      "/tmp/a.bin": { kind: "unsupported", page: null, root: null, rel_path: null },
    };
    const view = await mountRoot({
      commands: {
        classify_external_open_target: ({ filePath }) =>
          targets[filePath] ? { value: { ...targets[filePath], file_path: filePath } } : { error: "No such file" },
      },
    });
    const { page, shell } = view;
    await shell.waitForListener("quick-paste-open-file");
    const open = (path) => shell.emit("quick-paste-open-file", { filePath: path });

    await open("/h/.penlore/conversations/c.md");
    await waitForCurrent(page, "ai-records");
    await page.keyboard.press("Control+2");
    await waitForCurrent(page, "search");
    assert.equal((await pages(page)).props.search.openFilePath, "conversations/c.md");
    await page.evaluate(() => window.__pageProps.search.onFileOpened());

    await open("/h/.claude/CLAUDE.md");
    await waitForCurrent(page, "editor-home");
    assert.deepEqual((await pages(page)).props["editor-home"].openTarget, { root: "claude", relPath: "CLAUDE.md" });

    await open("/tmp/a.md");
    await waitForCurrent(page, "external-files");
    const first = (await pages(page)).props["external-files"].openTarget;
    await page.evaluate(() => window.__pageProps["external-files"].onOpenTargetConsumed());
    await open("/tmp/a.md");
    await page.waitForSelector(`[data-probe='external-files'][data-props*='"requestId"']`);
    const second = (await pages(page)).props["external-files"].openTarget;
    assert.equal(second.filePath, "/tmp/a.md");
    assert.ok(second.requestId > first.requestId);

    // The external files page's own import leads to the imports page.
    await page.evaluate(() => window.__pageProps["external-files"].onImportResult(
      { success: true, imported: [{ original_name: "a.md", dest_path: "imports/a.md", category: "Markdown", size: 3 }], errors: [] }));
    await waitForCurrent(page, "imports");

    // With the window focused, failures are error toasts.
    await open("/tmp/a.bin");
    await page.getByText("Unsupported file: /tmp/a.bin").waitFor();
    await open("/tmp/missing.md");
    await page.getByText("Open failed: No such file").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("hands the external files page every file from outside, one after the other, when they come before it took the first", async () => {
    const view = await mountRoot({
      commands: {
        classify_external_open_target: ({ filePath }) => ({
          value: { kind: "external-file", page: "external-files", root: null, rel_path: null, file_path: filePath },
        }),
      },
    });
    const { page, shell } = view;
    await shell.waitForListener("system-open-file");
    await shell.emit("system-open-file", "/tmp/first.md");
    await shell.emit("system-open-file", { filePath: "/tmp/second.md" });
    await shell.waitForCall("classify_external_open_target", 2);
    await shell.settled();
    await waitForCurrent(page, "external-files");
    await page.waitForSelector(`[data-probe='external-files'][data-props*='"openTarget":{']`);
    assert.equal((await pages(page)).props["external-files"].openTarget.filePath, "/tmp/first.md");
    await page.evaluate(() => window.__pageProps["external-files"].onOpenTargetConsumed());
    await page.waitForSelector(`[data-probe='external-files'][data-props*='second.md']`);
    await page.evaluate(() => window.__pageProps["external-files"].onOpenTargetConsumed());
    await page.waitForSelector(`[data-probe='external-files'][data-props*='"openTarget":null']`);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("lists what a sync kept until it is closed, and opens each on its page", async () => {
    const copy = {
      path: "notes/manual/Plan.conflict-20261214T073000-box.md",
      title: "Plan (conflict copy, box, 2026-12-14 07:30)",
      kind: "copy",
      original: "notes/manual/Plan.md",
    };
    const kept = { path: "claude-config/rules.md", title: "Rules", kind: "kept_deleted_here", original: null };
    const other = {
      path: "notes/manual/topic.conflict-20261214T073000-remote",
      title: "topic.conflict-20261214T073000-remote",
      kind: "other_copy",
      original: "notes/manual/topic",
    };
    const view = await mountRoot({ commands: { get_sync_conflicts: { value: [copy] }, dismiss_sync_conflicts: { value: "ok" } } });
    const { page, shell } = view;
    const notice = page.locator(".plx-sync-conflicts");
    await notice.getByText("The last sync kept both versions").waitFor();
    await notice.getByText("This machine's version of notes/manual/Plan.md").waitFor();
    await notice.getByRole("button", { name: copy.title }).click();
    await waitForCurrent(page, "notes");

    // A later sync adds to the list; the notice stays while pages change.
    await shell.emit("sync-conflicts", [copy, kept, other]);
    await notice.getByText("Deleted here and edited on another machine: kept").waitFor();
    await notice.getByText("Another machine's version of notes/manual/topic").waitFor();
    await notice.getByRole("button", { name: "Rules" }).click();
    await waitForCurrent(page, "search");
    assert.equal((await pages(page)).props.search.openFilePath, kept.path);
    assert.equal(await notice.locator("li").count(), 3);

    await notice.getByRole("button", { name: "Close" }).click();
    await notice.waitFor({ state: "detached" });
    assert.equal(shell.calls("dismiss_sync_conflicts").length, 1);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens web links outside the window once, and replaces the window on a render error until Try again", async () => {
    const view = await mountRoot({ commands: { "plugin:opener|open_url": { value: null } } });
    const { page, shell } = view;
    await waitForCurrent(page, "dashboard");
    await page.evaluate(() => {
      const link = document.querySelector("[data-probe='dashboard']").appendChild(document.createElement("a"));
      link.href = "https://example.com/x";
      link.textContent = "a web link";
    });
    await page.click("text=a web link");
    await shell.waitForCall("plugin:opener|open_url");
    assert.deepEqual(shell.calls("plugin:opener|open_url").map((c) => c.args), [{ url: "https://example.com/x" }]);
    assert.match(page.url(), /harness/);

    await page.evaluate(() => (window.__renderError = "favorites"));
    await page.keyboard.press("Control+6");
    await page.getByText("Something went wrong").waitFor();
    await page.getByText("Penlore hit a render error. You can retry the current view below.").waitFor();
    assert.match(await page.textContent(".plx-error-boundary-log"), /render error in favorites\n\n.*Error: render error/s);
    await page.evaluate(() => delete window.__renderError);
    await page.click("text=Try again");
    await waitForCurrent(page, "dashboard");
    assert.deepEqual((await pages(page)).mounted, ["dashboard"]);
    // React reports the caught error itself; nothing else may fail.
    assert.deepEqual(view.errors.filter((e) => !/render error in favorites/.test(e)), []);
    await view.close();
  });
});

describe("sidebar", () => {
  it("shows the sync state, the version lines and the focus marker", async () => {
    const view = await mountComponent(browser, harness.base, {
      component: "src/app/Sidebar.tsx",
      props: { currentPage: "notes", focused: false, syncing: false, syncMsg: "", syncFailed: false },
      spies: ["onNavigate", "onSync"],
    });
    const { page } = view;
    const sync = page.locator(".plx-sidebar-sync");
    const look = async () => [await sync.getAttribute("data-status"), (await sync.textContent()).trim(), await sync.isDisabled()];

    assert.deepEqual(await look(), ["idle", "Sync to Git", false]);
    await sync.click();
    assert.equal((await view.spyCalls("onSync")).length, 1);
    for (const [props, expected] of [
      [{ syncing: true }, ["syncing", "Syncing...", true]],
      [{ syncing: false, syncMsg: "Synced to Git" }, ["success", "Synced to Git", false]],
      [{ syncFailed: true, syncMsg: "Push failed: denied" }, ["danger", "Push failed: denied", false]],
    ]) {
      await view.setProps(props);
      assert.deepEqual(await look(), expected, JSON.stringify(props));
    }

    // A failure longer than a line: the button only says so; the notice
    // below the pages tells it.
    await view.setProps({ syncFailed: true, syncMsg: "Network connection failed. Check the network connection or proxy settings. Details: ssh: refused" });
    assert.deepEqual(await look(), ["danger", "Sync failed", false]);
    assert.equal(await page.getByText("Network connection failed", { exact: false }).count(), 0);
    // A sync that went through and names what it could not carry is no failure.
    await view.setProps({ syncFailed: false, syncMsg: "Synced to Git. Not committed: notes/big.bin (larger than 64 MiB; keep it outside Penlore's folder)" });
    assert.deepEqual(await look(), ["warning", "Synced, see below", false]);
    await view.setProps({ syncFailed: false, syncMsg: "" });

    assert.deepEqual(await page.locator(".plx-sidebar-item").allTextContents(), ["Dashboard", "Search", "AI Records",
      "Notes", "Clipboard", "Favorites", "Imports", "AI Config", "External Files", "Settings"]);
    assert.equal(await page.textContent(".plx-sidebar-version"), "Penlore Desktop v—");
    assert.equal(await page.textContent(".plx-sidebar-release"), "Local build");
    assert.equal(await page.getAttribute(".plx-sidebar-logo", "draggable"), "false");

    await view.setProps({ focused: true });
    assert.deepEqual(await page.locator("[data-focused='true']").evaluateAll((l) => l.map((e) => e.dataset.pageId)), ["notes"]);
    await page.click(".plx-sidebar-item[data-page-id='favorites']");
    assert.deepEqual((await view.spyCalls("onNavigate")).map((c) => c.args), [["favorites"]]);
    // A click leaves no entry focused, so none shows a focus ring later.
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("plx-sidebar-item")), false);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("tells the sync's answers in Chinese: a push failure's reason and a refusal with its way out", async () => {
    const view = await mountRoot({ locale: "zh" });
    const { page, shell } = view;
    await shell.waitForListener("git-sync-end");
    const sync = page.locator(".plx-sidebar-sync");
    const ended = async (ok, message) => {
      await shell.emit("git-sync-start");
      await shell.emit("git-sync-end", { ok, message });
    };
    await ended(true, "Synced to Git");
    await page.waitForFunction(() => document.querySelector(".plx-sidebar-sync")?.textContent.trim() === "已同步到 Git");
    await ended(false, "Push failed: 2 commits unpushed");
    await page.waitForFunction(() => document.querySelector(".plx-sidebar-sync")?.textContent.trim() === "推送失败：2 个提交未推送");

    const notice = page.locator(".plx-sync-failure .plx-error-details-summary");
    const output = "To git.example.org:u/data.git\n ! [rejected] main -> main (fetch first)";
    await ended(false, `Push failed: Remote history changed before push. Run sync again to fetch and merge the latest remote history. Details: ${output}`);
    await notice.getByText("推送失败：推送前远程仓库的历史已经变化。请再同步一次，以拉取并合并远程仓库的最新历史。", { exact: true }).waitFor();
    await ended(
      false,
      "A rebase stopped in ~/.penlore: finish it with `git rebase --continue`, or end it with `git rebase --abort`, which also drops every change written in the folder since the rebase stopped, in any note (copy what you want to keep first), then sync again." +
        " Nothing was committed, pulled or pushed, and what was written here stays in the folder.",
    );
    await notice
      .getByText(
        "~/.penlore 中有一个停下的变基（rebase）：用 `git rebase --continue` 完成它；或用 `git rebase --abort` 结束它，但这也会丢掉变基停下后在文件夹中写下的所有改动，不论在哪篇笔记里（请先把想保留的内容复制出来），然后再同步。" +
          "没有提交、拉取或推送任何内容，这里写下的内容都留在文件夹中。",
        { exact: true },
      )
      .waitFor();
    assert.equal((await sync.textContent()).trim(), "同步失败");
    // What a commit left out: each path with its reason and what to do,
    // below a button that says the sync went through.
    await ended(
      true,
      "Synced. Not committed: notes/big.bin (larger than 64 MiB; keep it outside Penlore's folder);" +
        " Not committed: notes/manual/hard.md (more than one hard link; replace it with a copy of its own to sync it)",
    );
    await notice
      .getByText(
        "已同步。未提交：notes/big.bin（大于 64 MiB；请把它放在 Penlore 的文件夹之外）；" +
          "未提交：notes/manual/hard.md（有不止一个硬链接；用它自己的一份副本替换它即可同步）",
        { exact: true },
      )
      .waitFor();
    assert.equal((await sync.textContent()).trim(), "已同步，详见下方");
    assert.equal(await sync.getAttribute("data-status"), "warning");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("moves nothing while it syncs, however long; a click's brief turn only for a user who wants motion", async () => {
    const view = await mountComponent(browser, harness.base, {
      component: "src/app/Sidebar.tsx",
      props: { currentPage: "notes", focused: false, syncing: true, syncMsg: "", syncFailed: false },
      spies: ["onNavigate", "onSync"],
    });
    const { page } = view;
    const running = () => page.evaluate(() => document.getAnimations().map((a) => a.effect.target.getAttribute("class")));
    assert.equal(await page.locator(".plx-sidebar-sync").getAttribute("data-status"), "syncing");
    assert.deepEqual(await running(), []);
    await view.close();

    // The turn of a refresh click, held on.
    const icon = await mountComponent(browser, harness.base, { component: "tests/browser/fixtures/IconSample.tsx", props: { turn: true } });
    const turns = () => icon.page.evaluate(() => document.getAnimations().length);
    assert.equal(await turns(), 1);
    await icon.page.emulateMedia({ reducedMotion: "reduce" });
    try {
      assert.equal(await turns(), 0);
    } finally {
      await icon.page.emulateMedia({ reducedMotion: null });
    }
    await icon.close();
  });

  it("keeps every page entry in sight at 960 by 680 with a failure that lasts, told once", async () => {
    const view = await mountRoot({ viewport: { width: 960, height: 680 } });
    const { page, shell } = view;
    await page.waitForSelector(".plx-sidebar");
    await shell.waitForListener("git-sync-end");
    const reason = "Network connection failed. Check the network connection or proxy settings. Details: ssh: connect to host git.example.org port 22: Connection refused";
    await shell.emit("git-sync-start");
    await shell.emit("git-sync-end", { ok: false, message: reason });
    await page.locator(".plx-sync-failure").getByText("Network connection failed.", { exact: false }).waitFor();
    await page.locator(".plx-sync-failure").getByRole("button", { name: "Details" }).click();
    await shell.settled();
    // Each entry is whole in the window and is what a click at its middle reaches.
    const entries = await page.locator(".plx-sidebar-item").evaluateAll((items) =>
      items.map((item) => {
        const box = item.getBoundingClientRect();
        const nav = item.closest(".plx-sidebar-nav").getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return box.top >= nav.top && box.bottom <= nav.bottom + 0.5 && box.bottom <= innerHeight && item.contains(hit);
      }),
    );
    assert.deepEqual(entries, Array(10).fill(true));
    assert.equal(await page.evaluate(() => document.querySelector(".plx-sidebar-nav").scrollTop), 0);
    // The sync button and the notice are there too; the reason is told once.
    assert.ok(await page.locator(".plx-sidebar-sync").isVisible());
    await page.click(".plx-sidebar-item[data-page-id='settings']");
    await waitForCurrent(page, "settings");
    assert.equal(await page.locator(".mantine-Notification-root").count(), 0, "no toast repeats the sidebar's notice");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("gives each notice that stands room of its own below the pages at 960 by 680, a long answer whole with its way out", async () => {
    const copy = { path: "notes/manual/Plan.conflict-20261214T073000-box.md", title: "Plan (conflict copy)", kind: "copy", original: "notes/manual/Plan.md" };
    const view = await mountRoot({
      viewport: { width: 960, height: 680 },
      commands: { get_sync_conflicts: { value: [copy] }, dismiss_sync_conflicts: { value: "ok" } },
    });
    const { page, shell } = view;
    await page.waitForSelector(".plx-sidebar");
    await shell.waitForListener("git-sync-end");
    // The window's first keeping of its edits (none) says every edit is kept:
    // the edits not kept are told after it.
    await shell.waitForCall("keep_unsaved_edits");
    await shell.settled();
    await page.evaluate(() => window.__keptEditsStore.setState({ unkept: { filePaths: ["notes/manual/Plan.md"], reason: "No space left on device" } }));
    const answer =
      "A rebase stopped in ~/.penlore: finish it with `git rebase --continue` or end it with `git rebase --abort`, then sync again." +
      " Nothing was committed, pulled or pushed, and what was written here stays in the folder.";
    await shell.emit("git-sync-start");
    await shell.emit("git-sync-end", { ok: false, message: answer });
    const failure = page.locator(".plx-sync-failure");
    await failure.getByText(answer, { exact: true }).waitFor();
    await page.locator(".plx-unkept-edits").waitFor();
    await page.locator(".plx-sync-conflicts").waitFor();
    await shell.settled();
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const pages = box(document.querySelector(".plx-app-page-mount[data-active='true']"));
      const area = box(document.querySelector(".plx-app-notices"));
      const overlaps = (a, b) => a.top < b.bottom - 0.5 && a.bottom > b.top + 0.5 && a.left < b.right - 0.5 && a.right > b.left + 0.5;
      const summary = document.querySelector(".plx-sync-failure .plx-error-details-summary");
      return {
        overPages: [...document.querySelectorAll(".plx-app-notice")].filter((n) => overlaps(box(n), pages)).map((n) => n.className),
        pagesHeight: Math.round(pages.height),
        // The answer stands whole in sight: nothing around it scrolls or cuts it.
        answerWhole: box(summary).top >= area.top && box(summary).bottom <= area.bottom && area.bottom <= innerHeight,
      };
    });
    assert.deepEqual(layout.overPages, []);
    assert.ok(layout.pagesHeight >= 300, `the pages keep ${layout.pagesHeight}px`);
    assert.ok(layout.answerWhole, "the answer is whole in sight");
    // Its controls: git's output (none here), the sync log and Close.
    await failure.getByRole("button", { name: "Open Sync Log" }).click();
    await waitForCurrent(page, "settings");
    await failure.getByRole("button", { name: "Close" }).click();
    await failure.waitFor({ state: "detached" });
    assert.equal((await page.locator(".plx-sidebar-sync").textContent()).trim(), "Sync to Git");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("collapses to its edge toggle and remembers it; shows the version of the application", async () => {
    const view = await mountRoot({
      commands: { get_app_meta: { value: { version: "1.0.112", release_time: "2026-06-07 14:46:00 UTC",
        requires_cli: false, recommended_cli_version: "1.0.112" } } },
    });
    const { page } = view;
    await page.getByText("Penlore Desktop v1.0.112").waitFor();
    assert.equal(await page.textContent(".plx-sidebar-release"), "2026-06-07 14:46:00 UTC");
    await page.click("button[aria-label='Collapse navigation']");
    await page.waitForSelector(".plx-app-sidebar-shell[data-collapsed='true']");
    assert.equal(await page.locator(".plx-sidebar").count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-layout-sidebar-collapsed")), "true");
    assert.equal(await page.evaluate(() => document.querySelector(".plx-app-sidebar-shell").getBoundingClientRect().width), 18);
    await page.click("button[aria-label='Expand navigation']");
    await page.waitForSelector(".plx-sidebar");
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
