// The clipboard page in Chromium with the mock shell over a small fake
// history: the privacy notice before the first start, "Save current
// clipboard", filters, selection into one note, the refresh that keeps the
// top row in place, deletions and copies while the watcher runs.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const NOW = Date.now();
const pad = (n) => String(n).padStart(3, "0");
const textClip = (n) => ({
  name: `clip ${n}`, path: `clips/2026-06-01/${pad(n)}-clip.md`, source_type: "clip",
  modified: new Date(NOW - n * 60_000).toISOString(), size: 60, preview: `clip text number ${n}`, modifiedTs: NOW - n * 60_000,
});
const shotClip = (n) => ({ ...textClip(n), name: `shot ${n}`, path: `clips/2026-06-02/${pad(n)}-shot.md`, preview: "", preview_image: `clips/2026-06-02/${pad(n)}-shot.png` });
const rawOf = (entry) =>
  entry.preview_image
    ? `---\ndate: 2026-06-02T10:00:00+02:00\nsource: clipboard-image\n---\n\n![Screenshot](${pad(Number(entry.name.slice(5)))}-shot.png)\n`
    : `---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\nchars: 20\n---\n\nbody of ${entry.name}\n`;

/** A history of clips (newest first) behind the commands the page calls. */
function fakeDesktop({ clips, watching = false, clipboard = "" }) {
  const state = { clips: [...clips], watching, clipboard, written: [] };
  const kindOf = (entry) => (entry.preview_image ? "image" : "text");
  const commands = {
    list_files_page: ({ offset = 0, limit = 10, clipKind }) => {
      const rows = state.clips.filter((e) => !clipKind || clipKind === "all" || kindOf(e) === clipKind);
      const entries = rows.slice(offset, offset + Math.min(limit, 100));
      return { value: { entries, total: rows.length, offset, limit, has_more: offset + entries.length < rows.length } };
    },
    read_file: ({ filePath }) => {
      const entry = state.clips.find((e) => e.path === filePath);
      return entry ? { value: rawOf(entry) } : { error: "File not found" };
    },
    read_file_base64: { value: PNG },
    get_clipboard_status: () => ({ value: { watching: state.watching, clips_count: state.clips.length, clips_dir: "/home/u/.penlore/clips" } }),
    start_clipboard_watch: () => ((state.watching = true), { value: "Clipboard watch started" }),
    stop_clipboard_watch: () => ((state.watching = false), { value: "Clipboard watch stopped" }),
    "plugin:clipboard-manager|read_text": () => ({ value: state.clipboard }),
    "plugin:clipboard-manager|write_text": ({ text }) => (state.written.push(text), { value: null }),
    save_clipboard_now: ({ content }) => {
      const entry = { ...textClip(0), path: "clips/2026-06-03/new.md", preview: content.trim().slice(0, 80) };
      state.clips.unshift(entry);
      return { value: { saved: true, path: entry.path, preview: entry.preview, timestamp: "10:00:00" } };
    },
    delete_clip: ({ filePath }) => ((state.clips = state.clips.filter((e) => e.path !== filePath)), { value: { success: true, path: filePath, message: "Deleted" } }),
    delete_clips: ({ filePaths }) => ((state.clips = state.clips.filter((e) => !filePaths.includes(e.path))), { value: { success: true, path: "", message: "Deleted" } }),
    create_note: { value: { success: true, path: "notes/scratch/2026-06-03/joined.md", message: "Note saved" } },
    update_note: ({ filePath }) => ({ value: { success: true, path: filePath, message: "Saved" } }),
    "plugin:dialog|ask": { value: true },
    get_favorite_status: { value: false },
  };
  return { state, commands };
}

async function mountClipboard(desktop, { local = {}, commands = {} } = {}) {
  const view = await mount({
    component: "tests/browser/fixtures/ClipboardWithStore.tsx",
    props: { active: true },
    spies: ["onNavigate"],
    local,
    commands: { ...desktop.commands, ...commands },
  });
  return view;
}

const rows = (page) => page.locator(".plx-clip-row");
const scrollToEnd = (page) => page.locator(".plx-list-pane-body").evaluate((el) => (el.scrollTop = el.scrollHeight));

/**
 * Holds the answers of the list reads that `hold.when(args)` picks until
 * `hold.release()` gives the oldest held one; the others are answered at once.
 */
function holdReads(desktop) {
  const read = desktop.commands.list_files_page;
  const held = [];
  const hold = { when: () => false, release: () => held.shift()() };
  desktop.commands.list_files_page = (args) =>
    hold.when(args) ? new Promise((resolve) => held.push(() => resolve(read(args)))) : read(args);
  return hold;
}
const toast = (page, text) => page.locator(".mantine-Notification-root", { hasText: text });
const listCalls = (shell) => shell.calls("list_files_page").map((c) => c.args);
const watchToggle = (page) => page.getByTestId("clipboard-watch-toggle");
const detailTitle = (page) => page.locator(".plx-file-detail-title");

describe("clipboard page", () => {
  it("asks for the privacy notice before the first start, and never again once accepted", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1)] });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await page.locator(".plx-pane-header .plx-badge", { hasText: "OFF" }).waitFor();
    const dialog = page.getByRole("dialog");

    // Not Now, the cross and a click beside the dialog close it without starting; a click inside does not.
    for (const close of [() => dialog.getByRole("button", { name: "Not Now" }).click(), () => dialog.getByRole("button", { name: "Close" }).click(), () => page.getByTestId("privacy-backdrop").click({ position: { x: 5, y: 5 } })]) {
      await watchToggle(page).click();
      await dialog.getByText("Clipboard Privacy").waitFor();
      await dialog.getByText("Before enabling clipboard capture").click();
      assert.equal(await dialog.count(), 1, "a click inside keeps the dialog");
      assert.equal(await page.locator(".plx-privacy-points li").count(), 4, "no remote: no line about one");
      await close();
      await dialog.waitFor({ state: "detached" });
    }
    assert.equal(shell.calls("start_clipboard_watch").length, 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-clipboard-privacy-confirmed")), null);

    await watchToggle(page).click();
    await dialog.getByRole("button", { name: "Enable Capture" }).click();
    await page.locator(".plx-pane-header .plx-badge", { hasText: "ON" }).waitFor();
    assert.equal(shell.calls("start_clipboard_watch").length, 1);
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-clipboard-privacy-confirmed")), "true");
    assert.equal(await watchToggle(page).getAttribute("title"), "Stop");

    await watchToggle(page).click();
    await page.locator(".plx-pane-header .plx-badge", { hasText: "OFF" }).waitFor();
    await watchToggle(page).click();
    await page.locator(".plx-pane-header .plx-badge", { hasText: "ON" }).waitFor();
    assert.equal(await dialog.count(), 0, "accepted once: no notice again");
    assert.deepEqual(shell.calls().filter((c) => /_clipboard_watch$/.test(c.cmd)).map((c) => c.cmd), ["start_clipboard_watch", "stop_clipboard_watch", "start_clipboard_watch"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("says in the notice that clips travel to the remote when one is set", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1)] });
    const view = await mountClipboard(desktop, { commands: { get_status: { value: { initialized: true, git_remote: "git@example.com:me/notes.git" } } } });
    const { page } = view;
    await watchToggle(page).click();
    await page.getByRole("dialog").getByText("A Git remote is set: every clip travels to it with every sync").waitFor();
    assert.equal(await page.locator(".plx-privacy-points li").count(), 5);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("answers the tray's start with the notice until it is accepted, then with a start", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1)] });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await page.locator(".plx-pane-header .plx-badge", { hasText: "OFF" }).waitFor();
    const trayStart = () => page.evaluate(() => window.__appStore.getState().requestClipboardStart());

    await trayStart();
    await page.getByRole("dialog").getByText("Clipboard Privacy").waitFor();
    assert.equal(shell.calls("start_clipboard_watch").length, 0, "no capture before consent");
    await page.getByRole("button", { name: "Not Now" }).click();

    await page.evaluate(() => localStorage.setItem("penlore-clipboard-privacy-confirmed", "true"));
    await trayStart();
    await page.locator(".plx-pane-header .plx-badge", { hasText: "ON" }).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.equal(await page.evaluate(() => window.__appStore.getState().pendingClipboardStart), false);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("refuses a clipboard text of 19 characters plus blanks and saves one of 20 as read", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1)], clipboard: "  nineteen characters \n\n" });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await rows(page).first().waitFor();
    const save = page.getByRole("button", { name: "Save current clipboard" });
    await save.click();
    await toast(page, "Clipboard too short (min 20 chars)").waitFor();
    assert.equal(shell.calls("save_clipboard_now").length, 0);

    desktop.state.clipboard = "  exactly twenty chars \n";
    const loads = shell.calls("list_files_page").length;
    await save.click();
    await toast(page, "Saved!").waitFor();
    assert.deepEqual(shell.calls("save_clipboard_now").map((c) => c.args), [{ content: "  exactly twenty chars \n" }]);
    await shell.waitForCall("list_files_page", loads + 1);
    await page.getByText("exactly twenty chars", { exact: true }).waitFor();
    await page.getByText("2 clips total").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("switches filters: the kind is asked for, image rows show thumbnails, the selection and the open clip go", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1), shotClip(2), textClip(3), shotClip(4)] });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await rows(page).nth(3).waitFor();
    await rows(page).first().click();
    await page.getByText("body of clip 1").waitFor();
    assert.equal(await detailTitle(page).getAttribute("title"), textClip(1).path);

    await page.getByRole("tab", { name: "Images" }).click();
    await page.getByText("Select a clip to view full content").waitFor();
    await page.locator(".plx-clip-row .plx-clip-thumbnail img").nth(1).waitFor();
    assert.equal(await rows(page).count(), 2);
    assert.equal(listCalls(shell).at(-1).clipKind, "image");
    assert.deepEqual(await page.locator(".plx-clip-row-name").allTextContents(), ["002-shot.md", "004-shot.md"]);
    assert.equal(await page.getByRole("tablist", { name: "Clipboard type filter" }).count(), 1);

    // Selection mode is left when the filter changes.
    await page.getByRole("button", { name: "Multi-select" }).click();
    await rows(page).first().click();
    await page.getByText("1 selected").waitFor();
    await page.getByRole("tab", { name: "Text" }).click();
    await page.getByText("2 clips total").waitFor();
    assert.equal(listCalls(shell).at(-1).clipKind, "text");
    assert.equal(await page.locator(".plx-clip-select-toggle").count(), 0);

    desktop.state.clips = [textClip(1)];
    await page.getByRole("tab", { name: "Images" }).click();
    await page.getByText("No image clips yet").waitFor();
    assert.equal(await page.getByText("Copy text (20+ chars) or files to auto-capture").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("joins the selected clips into one note in the order of selecting, with image links into each clip's folder", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1), shotClip(2), textClip(3)] });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await rows(page).nth(2).waitFor();
    await page.getByRole("button", { name: "Multi-select" }).click();
    const saveNote = page.getByRole("button", { name: "Save as note" });
    assert.equal(await saveNote.isDisabled(), true, "nothing selected yet");

    // C, A, B: the third row, the first, then the screenshot.
    await rows(page).nth(2).click();
    await rows(page).nth(0).click();
    await rows(page).nth(1).locator(".plx-clip-select-toggle").click();
    assert.deepEqual(await page.locator(".plx-clip-select-toggle").allTextContents(), ["2", "3", "1"]);
    assert.equal(await rows(page).locator(".plx-clip-row-actions").count(), 0, "no row actions while selecting");
    await page.getByText("3 selected").waitFor();

    await saveNote.click();
    await toast(page, "Note saved").waitFor();
    assert.deepEqual(shell.calls("create_note").map((c) => c.args.content), [
      "body of clip 3\n\nbody of clip 1\n\n![Screenshot](clips/2026-06-02/002-shot.png)",
    ]);
    assert.deepEqual((await view.spyCalls("onNavigate")).map((c) => c.args[0]), ["notes"]);
    const store = await page.evaluate(() => {
      const s = window.__appStore.getState();
      return { tab: s.notesTab, pending: s.pendingOpenPath };
    });
    assert.deepEqual(store, { tab: "scratch", pending: "notes/scratch/2026-06-03/joined.md" });
    assert.equal(await page.locator(".plx-clip-select-toggle").count(), 0, "selection mode left");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the row at the top of the view in place when a refresh brings new clips", async () => {
    const desktop = fakeDesktop({ clips: Array.from({ length: 80 }, (_, i) => textClip(i + 10)) });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    const body = page.locator(".plx-list-pane-body");
    // The page keeps the position itself (the real web view has no scroll anchoring).
    await page.addStyleTag({ content: ".plx-list-pane-body { overflow-anchor: none; }" });
    // Scroll down until 50 rows are shown.
    // Each scroll to the end loads the next page once "Load more" comes into view.
    for (let shown = await rows(page).count(); shown < 50; shown = await rows(page).count()) {
      await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await page.waitForFunction((n) => document.querySelectorAll(".plx-clip-row").length > n, shown);
    }
    const anchor = page.locator(`[data-path="${textClip(35).path}"]`);
    await anchor.evaluate((el) => el.scrollIntoView({ block: "start" }));
    const offset = () => anchor.evaluate((el) => el.getBoundingClientRect().top - el.parentElement.getBoundingClientRect().top);
    const before = await offset();
    const shown = await rows(page).count();

    await shell.waitForListener("files-changed");
    desktop.state.clips.unshift(textClip(1), textClip(2), textClip(3));
    const loads = shell.calls("list_files_page").length;
    await shell.emitBurst(Array.from({ length: 5 }, () => ["files-changed", { folder: "clips/2026-06-01" }]));
    await page.locator(`[data-path="${textClip(1).path}"]`).waitFor({ state: "attached" });
    const refresh = listCalls(shell).slice(loads);
    assert.deepEqual(refresh.map((c) => [c.offset, c.limit]), [[0, Math.min(100, shown + 10)]], "one refresh of the rows shown plus 10");
    // The page puts the row back once the new rows are laid out.
    await page
      .waitForFunction(
        ([path, top]) => {
          const el = document.querySelector(`[data-path="${path}"]`);
          return el && Math.abs(el.getBoundingClientRect().top - el.parentElement.getBoundingClientRect().top - top) <= 1;
        },
        [textClip(35).path, before],
      )
      .catch(() => {});
    assert.ok(Math.abs((await offset()) - before) <= 1, `the top row stays in place (${before} → ${await offset()})`);
    assert.equal(await rows(page).count(), shown + 3, "the new clips come in; the rows read past the shown ones do not");
    // The refreshes of the window's focus keep the list as long as it is.
    for (let i = 1; i <= 3; i++) {
      const calls = shell.calls("list_files_page").length;
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await shell.waitForCall("list_files_page", calls + 1);
      await shell.settled();
      assert.equal(await rows(page).count(), shown + 3, `after focus ${i}`);
    }
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("loads the next page of a list scrolled to its end while a refresh ran, and shows the clips that refresh brought", async () => {
    // The page of more is asked for first and the refresh takes its place, or the refresh runs first.
    for (const moreFirst of [true, false]) {
      const desktop = fakeDesktop({ clips: Array.from({ length: 80 }, (_, i) => textClip(i + 10)) });
      const hold = holdReads(desktop);
      const view = await mountClipboard(desktop);
      const { page, shell } = view;
      await rows(page).nth(9).waitFor();
      await shell.waitForListener("files-changed");
      await shell.settled();
      const shown = await rows(page).count();
      const reads = () => shell.calls("list_files_page").length;
      const refresh = async () => {
        desktop.state.clips.unshift(textClip(1), textClip(2), textClip(3));
        const before = reads();
        await shell.emit("files-changed", { folder: "clips" });
        await shell.waitForCall("list_files_page", before + 1);
      };
      if (moreFirst) {
        hold.when = ({ offset }) => offset > 0;
        const before = reads();
        await scrollToEnd(page);
        await shell.waitForCall("list_files_page", before + 1);
        await refresh();
      } else {
        hold.when = ({ offset }) => offset === 0;
        await refresh();
        await scrollToEnd(page);
        await shell.settled();
      }
      hold.when = () => false;
      hold.release();
      await page.locator(`[data-path="${textClip(1).path}"]`).waitFor({ state: "attached" });
      await page.waitForFunction((n) => document.querySelectorAll(".plx-clip-row").length === n, shown + 3 + 10);
      assert.deepEqual(view.errors, [], `page of more first: ${moreFirst}`);
      await view.close();
    }
  });

  it("deletes the open clip and opens its neighbour; the change events that follow do not bring it back", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1), textClip(2), textClip(3)] });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await rows(page).nth(2).waitFor();
    await shell.waitForListener("files-changed");
    await rows(page).nth(1).click();
    await page.getByText("body of clip 2").waitFor();

    const loads = shell.calls("list_files_page").length;
    await page.locator(".plx-file-detail-toolbar").getByRole("button", { name: /^Delete/ }).click();
    await toast(page, "Clip deleted").waitFor();
    assert.deepEqual(shell.calls("plugin:dialog|ask").at(-1).args, {
      message: "Delete this clip from saved history?", title: "Confirm", kind: "warning",
    });
    await page.getByText("body of clip 3").waitFor();
    assert.equal(await detailTitle(page).getAttribute("title"), textClip(3).path);
    // The change events of the deletion read the rows again; the deleted clip does not come back.
    for (let i = 0; i < 5; i++) await shell.emit("files-changed", { folder: "clips" });
    await shell.waitForCall("list_files_page", loads + 1);
    await rows(page).nth(1).waitFor();
    assert.equal(await rows(page).count(), 2);
    await page.getByText("2 clips total").waitFor();

    // The last one: the one before opens; the only one: the detail closes.
    await rows(page).nth(1).locator("button[aria-label='Delete']").click();
    await page.getByText("body of clip 1").waitFor();
    await rows(page).nth(0).locator("button[aria-label='Delete']").click();
    await page.getByText("Select a clip to view full content").waitFor();
    await page.getByText("No clips yet").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("copies a screenshot clip as its picture, from its row and from the reader", async () => {
    const desktop = fakeDesktop({ clips: [shotClip(1), textClip(2)], watching: true });
    const view = await mountClipboard(desktop, { commands: { copy_clip_image: { value: null } } });
    const { page, shell } = view;
    await page.locator(".plx-pane-header .plx-badge", { hasText: "ON" }).waitFor();
    await rows(page).first().locator("button[aria-label='Copy']").click();
    await rows(page).first().locator("button[aria-label='Copy'][data-tone='success']").waitFor();
    await rows(page).first().click();
    await page.locator(".plx-file-detail-toolbar button[aria-label^='Copy']").click();
    await shell.waitForCall("copy_clip_image", 2);
    assert.deepEqual(shell.calls("copy_clip_image").map((c) => c.args.filePath), ["clips/2026-06-02/001-shot.png", "clips/2026-06-02/001-shot.png"]);
    assert.deepEqual(desktop.state.written, [], "no Markdown link as text");
    assert.deepEqual(
      shell.calls().map((c) => c.cmd).filter((cmd) => /clipboard_watch|copy_clip_image/.test(cmd)).slice(0, 3),
      ["stop_clipboard_watch", "copy_clip_image", "start_clipboard_watch"],
    );
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("copies a clip back while watching without recording it, and saves an edit under the clip's front matter", async () => {
    const desktop = fakeDesktop({ clips: [textClip(1), textClip(2)], watching: true });
    const view = await mountClipboard(desktop);
    const { page, shell } = view;
    await page.locator(".plx-pane-header .plx-badge", { hasText: "ON" }).waitFor();
    await rows(page).nth(1).locator("button[aria-label='Copy']").click();
    await rows(page).nth(1).locator("button[aria-label='Copy'][data-tone='success']").waitFor();
    assert.deepEqual(
      shell.calls().map((c) => c.cmd).filter((cmd) => /clipboard_watch|write_text/.test(cmd)),
      ["stop_clipboard_watch", "plugin:clipboard-manager|write_text", "start_clipboard_watch"],
    );
    assert.deepEqual(desktop.state.written, ["body of clip 2"]);
    assert.equal(await page.locator(".plx-detail-pane").getByText("body of clip 2").count(), 0, "a copy opens nothing");

    // Enter on the focused row opens it; the edit keeps the front matter.
    await rows(page).first().focus();
    await page.keyboard.press("Enter");
    await page.getByText("body of clip 1").waitFor();
    await page.keyboard.press("ArrowDown");
    await page.getByText("body of clip 2").waitFor();
    await page.getByRole("button", { name: /^Edit/ }).click();
    const editor = page.locator(".plx-detail-pane textarea");
    await editor.fill("edited body");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await toast(page, "Saved!").waitFor();
    assert.deepEqual(shell.calls("update_note").map((c) => c.args), [{
      filePath: textClip(2).path,
      content: "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\nchars: 20\n---\n\nedited body\n",
    }]);
    await page.locator(".plx-detail-pane").getByText("edited body").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
