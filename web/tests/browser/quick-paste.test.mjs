// The quick-paste palette in Chromium with the mock shell, as the window
// labelled "quick-paste": the delayed search, the three modes, what Enter
// does in each, hiding, and the reset when the window is summoned.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const hit = (source_type, file_path, snippet = "") =>
  ({ source_type, title: file_path.split("/").pop(), file_path, snippet, date: "2026-06-01" });
const HITS = [hit("clip", "clips/2026-06-01/a.md", "copied text"), hit("note", "notes/manual/Plan.md")];
const FILES = {
  "clips/2026-06-01/a.md": "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\n  copied text \n",
  "notes/manual/Plan.md": "# Plan\n\nthe plan\n",
};

function mountPalette(commands = {}, options = {}) {
  return mount({
    ...options,
    component: "src/quick-paste/QuickPaste.tsx#QuickPaste",
    label: "quick-paste",
    commands: {
      search_all: { value: HITS },
      fuzzy_search_files: { value: [hit("note", "notes/manual/Plan.md")] },
      read_file: ({ filePath }) => (filePath in FILES ? { value: FILES[filePath] } : { error: "No such file" }),
      get_clipboard_status: { value: { watching: false, clips_count: 0, clips_dir: "" } },
      resolve_sync_path: ({ relPath }) => ({ value: `/home/u/.penlore/${relPath}` }),
      "plugin:clipboard-manager|write_text": { value: null },
      "plugin:window|hide": { value: null },
      "plugin:window|show": { value: null },
      "plugin:window|set_focus": { value: null },
      "plugin:window|get_all_windows": { value: ["main", "quick-paste"] },
      ...commands,
    },
  });
}

const input = (view) => view.page.getByPlaceholder("Search…");
const titles = (view) => view.page.locator(".plx-quick-paste-row-title").allTextContents();
// Window operations and events, in order, as "cmd label-or-event payload".
const windowTrail = (view) =>
  view.shell.calls().filter((c) => /^plugin:(window\|(show|hide|set_focus)|event\|emit)$/.test(c.cmd))
    .map((c) => [c.cmd.split("|")[1], c.args.label ?? c.args.event, c.args.payload].filter((x) => x !== undefined)
      .map((x) => (typeof x === "string" ? x : JSON.stringify(x))).join(" "));

describe("quick-paste palette", () => {
  it("searches once, for the last text typed, with a limit of 8, and copies the chosen body without its front matter", async () => {
    const view = await mountPalette();
    await view.page.getByText("Type to search").waitFor();
    // The page's clock stands still while typing: however slow the keys, the
    // search waits for 120 ms of rest after the last one.
    await view.page.clock.install();
    await view.page.clock.pauseAt(Date.now() + 1000);
    await input(view).pressSequentially("abc");
    await view.page.clock.runFor(119);
    assert.equal(view.shell.calls("search_all").length, 0);
    await view.page.clock.runFor(1);
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    assert.deepEqual(view.shell.calls("search_all").map((c) => c.args), [{ query: "abc", typeFilter: null, limit: 8 }]);
    assert.deepEqual(await titles(view), ["a.md", "Plan.md"]);
    assert.equal(await view.page.locator(".plx-quick-paste-row-subtitle").first().textContent(), "copied text");

    await input(view).press("Enter");
    await view.page.getByText("Copied to clipboard").waitFor();
    assert.deepEqual(view.shell.calls("plugin:clipboard-manager|write_text").map((c) => c.args), [{ text: "copied text" }]);
    assert.deepEqual(windowTrail(view), ["hide quick-paste"]);
  });

  it("shows a hit's passage without Markdown marks and its time as the lists do, and copies a screenshot as its picture", async () => {
    const shot = "clips/2026-06-01/10-00-00-screenshot.md";
    const recent = new Date(Date.now() - 5 * 60_000).toISOString();
    const view = await mountPalette({
      search_all: { value: [{ source_type: "clip", title: "screenshot", file_path: shot, snippet: "# A **shot** of `the` [plan](x.md)", date: recent }] },
      read_file: { value: "---\nsource: clipboard-image\n---\n\n![screenshot](10-00-00-screenshot.png)\n" },
      copy_clip_image: { value: null },
    });
    await input(view).fill("shot");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    const subtitle = view.page.locator(".plx-quick-paste-row-subtitle").first();
    assert.equal(await subtitle.textContent(), "A shot of the plan");
    assert.deepEqual(await subtitle.locator("mark").allTextContents(), ["shot"]);
    assert.equal(await view.page.locator(".plx-quick-paste-row-aside").first().textContent(), "5 min ago");

    await input(view).press("Enter");
    await view.page.getByText("Copied to clipboard").waitFor();
    assert.deepEqual(view.shell.calls("copy_clip_image").map((c) => c.args), [{ filePath: "clips/2026-06-01/10-00-00-screenshot.png" }]);
    assert.equal(view.shell.calls("plugin:clipboard-manager|write_text").length, 0);
  });

  it("stops the running clipboard watcher for the copy, so the copy is no new clip", async () => {
    const view = await mountPalette({
      get_clipboard_status: { value: { watching: true, clips_count: 1, clips_dir: "" } },
      stop_clipboard_watch: { value: "stopped" },
      start_clipboard_watch: { value: "started" },
    });
    await input(view).fill("plan");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    await view.page.keyboard.press("ArrowDown");
    await view.page.keyboard.press("Enter");
    await view.shell.waitForCall("plugin:window|hide");
    const order = view.shell.calls().map((c) => c.cmd)
      .filter((cmd) => /clipboard_watch|write_text|window\|hide/.test(cmd));
    assert.deepEqual(order, ["stop_clipboard_watch", "plugin:clipboard-manager|write_text", "start_clipboard_watch", "plugin:window|hide"]);
    assert.deepEqual(view.shell.calls("plugin:clipboard-manager|write_text")[0].args, { text: "# Plan\n\nthe plan" });
  });

  it("runs one action at a time when Enter is pressed again before the first has ended", async () => {
    const view = await mountPalette({ read_file: { hold: true } });
    await input(view).fill("abc");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    await input(view).press("Enter");
    await view.shell.waitForCall("read_file");
    await input(view).press("Enter");
    view.shell.release("read_file", { value: "body" });
    await view.shell.waitForCall("plugin:window|hide");
    assert.equal(view.shell.calls("read_file").length, 1);
    assert.deepEqual(view.shell.calls("plugin:clipboard-manager|write_text").map((c) => c.args), [{ text: "body" }]);
  });

  it("keeps the window when the copy fails", async () => {
    const view = await mountPalette({ read_file: { error: "No such file" } });
    await input(view).fill("abc");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    await input(view).press("Enter");
    await view.page.getByText("Copy failed: No such file").waitFor();
    assert.deepEqual(windowTrail(view), []);
  });

  it("makes no call for '@' alone and opens a file hit in the main window by its absolute path", async () => {
    const view = await mountPalette();
    await input(view).pressSequentially("@");
    await view.page.getByText("Type to search").waitFor();

    // The search for "@plan" is the first call: "@" alone made none.
    await input(view).fill("@plan");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    assert.deepEqual(view.shell.calls("fuzzy_search_files").map((c) => c.args), [{ query: "plan", limit: 10 }]);
    assert.equal(view.shell.calls("search_all").length, 0);
    assert.equal(await view.page.locator(".plx-quick-paste-row-subtitle").first().textContent(), "notes/manual/Plan.md");
    await input(view).press("Enter");
    await view.shell.waitForCall("plugin:window|hide");
    assert.deepEqual(view.shell.calls("resolve_sync_path").map((c) => c.args), [{ relPath: "notes/manual/Plan.md" }]);
    assert.deepEqual(windowTrail(view), [
      "show main", "set_focus main",
      `emit quick-paste-open-file ${JSON.stringify({ filePath: "/home/u/.penlore/notes/manual/Plan.md" })}`,
      "hide quick-paste",
    ]);
  });

  it("asks again when the start-up pass changed the index its answer came from", async () => {
    let answers = [[hit("note", "notes/manual/Plan.md")], [hit("note", "notes/manual/Plan v2.md")]];
    const view = await mountPalette({ fuzzy_search_files: () => ({ value: answers.shift() ?? [] }) });
    await input(view).fill("@plan");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    assert.deepEqual(await titles(view), ["Plan.md"]);
    await view.shell.waitForListener("search-index-updated");
    await view.shell.emit("search-index-updated");
    await view.page.getByText("Plan v2.md", { exact: true }).waitFor();
    assert.deepEqual(view.shell.calls("fuzzy_search_files").map((c) => c.args), [{ query: "plan", limit: 10 }, { query: "plan", limit: 10 }]);
  });

  it("speaks the main window's language", async () => {
    const view = await mountPalette({}, { locale: "zh" });
    await view.page.getByPlaceholder("搜索…").waitFor();
    await view.page.getByText("输入内容即可搜索").waitFor();
    // The words beside the key caps ("esc" is the key's own name).
    const words = await view.page.locator(".plx-quick-paste-footer > span").evaluateAll((spans) =>
      spans.map((span) => [...span.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent.trim()).join("")));
    assert.deepEqual(words, ["选择", "复制", "关闭"]);
    await view.page.getByPlaceholder("搜索…").fill(">");
    await view.page.getByText("将 Penlore 同步到 Git").waitFor();
  });

  it("stays open with the reason when the file cannot be resolved", async () => {
    const view = await mountPalette({ resolve_sync_path: { error: "Path is outside the data directory" } });
    await input(view).fill("@plan");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    await input(view).press("Enter");
    await view.page.getByText("Open failed: Path is outside the data directory").waitFor();
    assert.deepEqual(windowTrail(view), []);
  });

  it("filters the commands without a call and opens a page of the main window", async () => {
    const view = await mountPalette();
    await input(view).fill(">");
    assert.deepEqual(await titles(view), ["sync", "search", "clipboard", "settings"]);
    await input(view).fill(">x");
    await view.page.getByText("No results").waitFor();
    await input(view).fill(">SET");
    assert.deepEqual(await titles(view), ["settings"]);
    await input(view).press("Enter");
    await view.shell.waitForCall("plugin:window|hide");
    assert.deepEqual(windowTrail(view), [
      "show main", "set_focus main", `emit quick-paste-open-page ${JSON.stringify({ page: "settings" })}`, "hide quick-paste",
    ]);
    assert.equal(view.shell.calls("search_all").length, 0);
  });

  it("hides on Escape and on a press beside the panel, but not on one inside it", async () => {
    const view = await mountPalette();
    await input(view).click();
    await view.page.mouse.click(5, 5);
    await view.shell.waitForCall("plugin:window|hide", 1);
    await view.page.keyboard.press("Escape");
    await view.shell.waitForCall("plugin:window|hide", 2);
    assert.equal(view.shell.calls("plugin:window|hide").length, 2);
  });

  it("runs nothing on Enter while an input method composes", async () => {
    const view = await mountPalette();
    await input(view).fill(">sync");
    await view.page.evaluate(() =>
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true })));
    // The Enter after the composition runs the command once: the composing one ran nothing.
    await input(view).press("Enter");
    await view.shell.waitForCall("sync_to_git");
    await view.shell.settled();
    assert.equal(view.shell.calls("sync_to_git").length, 1);
  });

  it("paints an opaque page unless the shell says the window's clear areas show through", async () => {
    const view = await mountPalette();
    const background = () => view.page.evaluate(() => ({
      page: getComputedStyle(document.querySelector(".plx-quick-paste-page")).backgroundColor,
      body: getComputedStyle(document.body).backgroundColor,
    }));
    const opaque = await background();
    assert.doesNotMatch(opaque.page, /rgba\(0, 0, 0, 0\)|transparent/);
    for (const [backdrop, clear] of [["opaque", false], ["clear", true]]) {
      await view.page.evaluate((b) => (document.documentElement.dataset.windowBackdrop = b), backdrop);
      const painted = await background();
      assert.deepEqual(painted, clear ? { page: "rgba(0, 0, 0, 0)", body: "rgba(0, 0, 0, 0)" } : opaque, backdrop);
    }
  });

  it("starts empty again when the window is summoned", async () => {
    const view = await mountPalette();
    await input(view).fill("abc");
    await view.page.locator(".plx-quick-paste-row").first().waitFor();
    await view.shell.waitForListener("quick-paste-show");
    await view.shell.emit("quick-paste-show");
    await view.page.getByText("Type to search").waitFor();
    assert.equal(await input(view).inputValue(), "");
    await view.page.waitForFunction(() => document.activeElement?.classList.contains("plx-quick-paste-input"));
  });
});
