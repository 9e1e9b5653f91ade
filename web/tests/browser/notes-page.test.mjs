// The notes page in Chromium with the mock shell: the composer's keys and
// saving, Docs titles, the replace question, pasted attachments, tabs,
// deleting, and a note asked for from elsewhere.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, mountComponent, startHarness } from "./support/browser.mjs";

let browser;
let harness;
before(async () => {
  [browser, harness] = await Promise.all([launchBrowser(), startHarness()]);
});
after(async () => {
  await browser?.close();
  await harness?.close();
});

// A scratch note's name is its first line of text, as the desktop side titles it.
const entry = (path, preview = "") => ({
  name: path.includes("/scratch/") && preview ? preview : path.slice(path.lastIndexOf("/") + 1), path,
  source_type: "note", modified: "2026-06-01T10:00:00+02:00", size: 10, preview, modifiedTs: 0,
});
const page = (entries, hasMore = false) => ({ value: { entries, total: entries.length, offset: 0, limit: 10, has_more: hasMore } });

const SCRATCH = [entry("notes/scratch/2026-06-01-001.md", "first scratch"), entry("notes/scratch/2026-06-01-002.md", "second scratch")];
const DOCS = [entry("notes/manual/Plan.md", "doc body")];
const lists = ({ folder }) => page(folder === "notes/manual" ? DOCS : SCRATCH);

function mountNotes(commands = {}, props = {}, options = {}) {
  return mountComponent(browser, harness.base, {
    ...options,
    component: "tests/browser/fixtures/PendingPathPages.tsx#NotesWithPending",
    props: { active: true, focusTrigger: 0, ...props },
    commands: {
      list_files_page: lists,
      read_file: ({ filePath }) => ({ value: `# ${filePath}\n\nbody` }),
      get_favorite_status: { value: false },
      ...commands,
    },
  });
}

const composer = (view) => view.page.locator(".plx-note-composer-input");

describe("notes page", () => {
  it("creates a scratch note with Enter, keeps Shift+Enter a new line and ignores Enter while saving", async () => {
    const view = await mountNotes({ create_note: { hold: true } });
    const input = composer(view);
    await view.page.getByText("first scratch").waitFor();
    await input.press("Enter");
    await input.press("Shift+Enter");
    await input.pressSequentially("line one");
    await input.press("Shift+Enter");
    await input.pressSequentially("line two");
    assert.equal(await input.inputValue(), "\nline one\nline two");
    assert.equal(view.shell.calls("create_note").length, 0, "Enter in an empty composer creates nothing");

    await input.press("Enter");
    await view.shell.waitForCall("create_note");
    await view.page.getByText("Saving...").waitFor();
    assert.equal(await input.getAttribute("readonly"), "", "the composer takes no input while saving");
    await input.press("Enter");
    assert.equal(await view.page.locator(".plx-note-composer-send").isDisabled(), true);
    view.shell.release("create_note", { value: { success: true, path: "notes/scratch/x.md", message: "Note created: notes/scratch/x.md" } });
    await view.page.getByText("Note created: notes/scratch/x.md").waitFor();
    assert.deepEqual(view.shell.calls("create_note").map((c) => c.args), [{ content: "\nline one\nline two" }]);
    assert.equal(await input.inputValue(), "");
    await view.shell.waitForCall("list_files_page", 2);
    assert.equal(view.shell.calls("read_file").length, 0, "the new note is not opened");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("needs a title on the Docs tab and asks before a title replaces an existing document", async () => {
    let replace = false;
    const view = await mountNotes({
      resolve_sync_path: ({ relPath }) =>
        relPath === "notes/manual/Weekly-plan_-Q3_.md" ? { value: `/home/u/.penlore/${relPath}` } : { error: "No such file or directory" },
      "plugin:dialog|ask": () => ({ value: replace }),
      create_manual: { value: { success: true, path: "notes/manual/x.md", message: "Manual saved: notes/manual/x.md" } },
    });
    await view.page.getByRole("tab", { name: "Docs" }).click();
    await view.page.getByText("Plan.md").waitFor();
    const input = composer(view);
    const send = view.page.locator(".plx-note-composer-send");
    await input.fill("the text");
    await input.press("Enter");
    assert.equal(await send.isDisabled(), true, "no title: the send button is disabled");
    assert.equal(view.shell.calls("create_manual").length, 0);

    const title = view.page.getByPlaceholder("Title");
    await title.fill("Weekly plan: Q3?");
    await input.press("Enter");
    await view.shell.waitForCall("plugin:dialog|ask");
    assert.match(view.shell.calls("plugin:dialog|ask")[0].args.message, /Weekly plan: Q3\?/);
    await view.page.getByText("Enter to save, Shift+Enter for newline").waitFor();
    assert.equal(view.shell.calls("create_manual").length, 0, "No keeps the title and the text");
    assert.equal(await title.inputValue(), "Weekly plan: Q3?");
    assert.equal(await input.inputValue(), "the text");

    replace = true;
    await send.click();
    await view.page.getByText("Manual saved: notes/manual/x.md").waitFor();
    await title.fill("A new one");
    await input.fill("more");
    await input.press("Enter");
    await view.shell.waitForCall("create_manual", 2);
    assert.equal(view.shell.calls("plugin:dialog|ask").length, 2, "a title without a file is not asked about");
    assert.deepEqual(view.shell.calls("create_manual").map((c) => c.args), [
      { title: "Weekly plan: Q3?", content: "the text", append: false },
      { title: "A new one", content: "more", append: false },
    ]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("stores two pasted images in order and links them after an empty line; a text paste stays text", async () => {
    let n = 0;
    const view = await mountNotes({
      save_pasted_attachment: ({ fileName }) => ({ value: { path: `clips/d/${++n}.png`, markdown: `![${fileName}](/clips/d/${n}.png)`, message: "Attachment saved" } }),
    });
    const input = composer(view);
    await input.fill("before");
    await input.evaluate((el) => {
      const data = new DataTransfer();
      const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      data.items.add(new File([png], "a.png", { type: "image/png" }));
      data.items.add(new File([png], "b.png", { type: "image/png" }));
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await view.shell.waitForCall("save_pasted_attachment", 2);
    await view.page.waitForFunction(() => document.querySelector(".plx-note-composer-input").value.includes("b.png"));
    assert.equal(await input.inputValue(), "before\n\n![a.png](/clips/d/1.png)\n\n![b.png](/clips/d/2.png)");
    assert.deepEqual(view.shell.calls("save_pasted_attachment").map((c) => c.args), [
      { base64Data: "iVBORw0KGgo=", mimeType: "image/png", fileName: "a.png" },
      { base64Data: "iVBORw0KGgo=", mimeType: "image/png", fileName: "b.png" },
    ]);

    const defaultPrevented = await input.evaluate((el) => {
      const data = new DataTransfer();
      data.setData("text/plain", "plain");
      const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
      el.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(defaultPrevented, false, "a paste without files is left to the text area");
    assert.equal(view.shell.calls("save_pasted_attachment").length, 2);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("drops the late answer of the tab it left", async () => {
    const view = await mountNotes({
      list_files_page: (args) => (args.folder === "notes/scratch" ? { hold: true } : lists(args)),
    });
    await view.shell.waitForCall("list_files_page");
    await view.page.getByRole("tab", { name: "Docs" }).click();
    await view.page.getByText("Plan.md").waitFor();
    view.shell.release("list_files_page", page(SCRATCH));
    // The late scratch page would replace the rows; give the page two frames to show them.
    await view.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await view.page.getByText("first scratch").count(), 0);
    assert.equal(await view.page.locator(".plx-file-list-item").count(), 1);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("asks before deleting the open note and closes it after", async () => {
    let yes = false;
    const view = await mountNotes({
      "plugin:dialog|ask": () => ({ value: yes }),
      delete_note: { value: { success: true, path: "", message: "Note deleted" } },
    });
    await view.page.getByText("first scratch").click();
    await view.page.getByText("notes/scratch/2026-06-01-001.md").first().waitFor();
    const del = view.page.getByRole("button", { name: /^Delete/ });
    await del.click();
    await view.shell.waitForCall("plugin:dialog|ask");
    assert.deepEqual(view.shell.calls("plugin:dialog|ask")[0].args, { message: "Delete this note?", title: "Confirm", kind: "warning" });
    assert.equal(view.shell.calls("delete_note").length, 0);
    yes = true;
    await del.click();
    await view.toastSeen("Note deleted");
    assert.deepEqual(view.shell.calls("delete_note").map((c) => c.args), [{ filePath: "notes/scratch/2026-06-01-001.md" }]);
    await view.page.getByText("Select a file or create a new note").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens a Docs note asked for from elsewhere on the Docs tab; ArrowDown from the empty composer opens the first row", async () => {
    const view = await mountNotes();
    await view.page.getByText("first scratch").waitFor();
    await composer(view).focus();
    await view.page.keyboard.press("ArrowDown");
    await view.page.locator(".plx-file-list-item[data-active='true']").getByText("first scratch").waitFor();

    await view.setProps({ pending: "notes/manual/Plan.md" });
    await view.page.getByRole("heading", { name: "notes/manual/Plan.md" }).waitFor();
    assert.equal(await view.page.getByRole("tab", { name: "Docs" }).getAttribute("aria-selected"), "true");
    assert.equal(view.shell.calls("list_files_page").at(-1).args.folder, "notes/manual");
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("the open note and its file", () => {
  it("folds every toolbar button but the star into the More menu in a pane too narrow for both sides", async () => {
    // The list side at its 260-pixel least width however wide it was left:
    // the detail keeps 172 pixels, room for three buttons.
    const view = await mountNotes(
      { "plugin:dialog|ask": { value: false } },
      {},
      { viewport: { width: 260 + 4 + 172, height: 680 }, local: { "penlore-panel-desktop-split": "560" } },
    );
    const { page } = view;
    await page.getByText("first scratch").click();
    const bar = page.locator(".plx-file-detail-toolbar");
    await bar.and(page.locator("[data-folded='true']")).waitFor();
    assert.equal(Math.round((await page.locator(".plx-split-pane-left").boundingBox()).width), 260);
    const outside = await bar.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return [...el.querySelectorAll("button")]
        .filter((b) => b.getBoundingClientRect().right > box.right + 0.5)
        .map((b) => b.getAttribute("aria-label"));
    });
    assert.deepEqual(outside, [], "no button past the bar's edge");
    await page.getByRole("button", { name: /^More/ }).click();
    assert.deepEqual((await page.getByRole("menuitem").allTextContents()).slice(0, 3), ["Refresh", "Delete", "Edit"]);
    await page.getByRole("menuitem", { name: "Edit", exact: true }).click();
    await page.locator(".plx-code-editor textarea").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("reloads when the file changes on disk, and asks during an unsaved edit", async () => {
    const files = { "notes/scratch/2026-06-01-001.md": "# One\n\nold text" };
    const answers = [];
    const view = await mountNotes({
      read_file: ({ filePath }) => ({ value: files[filePath] ?? `# ${filePath}` }),
      "plugin:dialog|ask": () => ({ value: answers.shift() ?? false }),
    });
    const { page, shell } = view;
    const path = "notes/scratch/2026-06-01-001.md";
    await page.getByText("first scratch").click();
    await page.locator(".markdown-body").getByText("old text").waitFor();
    await shell.waitForListener("files-changed");

    // A pull replaced the file: the reader shows the new text.
    files[path] = "# One\n\nfrom the other machine";
    await shell.emit("files-changed", { folder: "notes" });
    await page.locator(".markdown-body").getByText("from the other machine").waitFor();

    // During an unsaved edit the user is asked; keeping the edit keeps it.
    await page.keyboard.press("Control+e");
    const editor = page.locator(".plx-code-editor textarea");
    await editor.waitFor();
    await editor.press("Control+End");
    await editor.pressSequentially(" and mine");
    files[path] = "# One\n\nnewer still";
    await shell.emit("files-changed", { folder: "notes" });
    await shell.waitForCall("plugin:dialog|ask");
    assert.match(shell.calls("plugin:dialog|ask")[0].args.message, /^2026-06-01-001\.md changed on disk/);
    assert.equal(shell.calls("plugin:dialog|ask")[0].args.noButtonLabel, "Keep my edits");
    assert.equal(await editor.inputValue(), "# One\n\nfrom the other machine and mine");
    // The same text on disk is not asked about again.
    await shell.emit("files-changed", { folder: "notes" });
    await shell.waitForCall("read_file", 4);

    // A newer text, and this time the user reloads.
    answers.push(true);
    files[path] = "# One\n\nnewest";
    await shell.emit("files-changed", { folder: "notes" });
    await page.locator(".markdown-body").getByText("newest").waitFor();
    assert.equal(await editor.count(), 0);
    assert.equal(shell.calls("plugin:dialog|ask").length, 2);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows the newest text of a file that changes again while its first change is being read", async () => {
    const path = "notes/scratch/2026-06-01-001.md";
    const files = { [path]: "# One\n\nold text" };
    const held = [];
    let hold = false;
    const view = await mountNotes({
      read_file: ({ filePath }) => {
        const answer = { value: files[filePath] ?? `# ${filePath}` };
        return hold ? new Promise((resolve) => held.push(() => resolve(answer))) : answer;
      },
    });
    const { page, shell } = view;
    await page.getByText("first scratch").click();
    await page.locator(".markdown-body").getByText("old text").waitFor();
    await shell.waitForListener("files-changed");
    // The page's own timers run only as the test says: the second change comes while the first is read.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);

    files[path] = "# One\n\nsecond text";
    hold = true;
    const reads = shell.calls("read_file").length;
    await shell.emit("files-changed", { folder: "notes" });
    await page.clock.runFor(1000);
    await shell.waitForCall("read_file", reads + 1);
    files[path] = "# One\n\nthird text";
    hold = false;
    await shell.emit("files-changed", { folder: "notes" });
    await page.clock.runFor(1000);
    await page.clock.resume();
    held.shift()();
    await page.locator(".markdown-body").getByText("third text").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps a saved note's row in view when the save moves it to the top of the list", async () => {
    const notes = Array.from({ length: 40 }, (_, i) => entry(`notes/scratch/2026-06-01-${String(100 + i)}.md`, `note ${i}`));
    let rows = notes;
    const view = await mountNotes({
      list_files_page: ({ folder }) => (folder === "notes/scratch" ? page(rows) : page(DOCS)),
      update_note: ({ filePath }) => {
        // Saved: newest first, the note leads the list.
        rows = [notes.find((n) => n.path === filePath), ...notes.filter((n) => n.path !== filePath)];
        return { value: { success: true, path: filePath, message: "Note saved" } };
      },
    });
    const { page: browserPage, shell } = view;
    // WebKit keeps a list's scroll offset when its rows move; Chromium would
    // follow the row it anchors on.
    await browserPage.addStyleTag({ content: "* { overflow-anchor: none !important; }" });
    // Whether the row of `title` stands whole in the scrolled list.
    const inView = (title) => {
      const row = [...document.querySelectorAll(".plx-file-list-item")].find((r) => r.textContent.includes(title));
      let list = row.parentElement;
      while (list && list.scrollHeight <= list.clientHeight) list = list.parentElement;
      const [box, frame] = [row.getBoundingClientRect(), list.getBoundingClientRect()];
      return box.top >= frame.top - 0.5 && box.bottom <= frame.bottom + 0.5;
    };
    const last = browserPage.locator(".plx-file-list-item", { hasText: "note 39" });
    await last.scrollIntoViewIfNeeded();
    await last.click();
    assert.equal(await browserPage.evaluate(inView, "note 39"), true);
    await browserPage.keyboard.press("Control+e");
    const editor = browserPage.locator(".plx-code-editor textarea");
    await editor.waitFor();
    await editor.pressSequentially("more ");
    await editor.press("Control+s");
    await view.toastSeen("Note saved");
    await browserPage.waitForFunction(() => document.querySelector(".plx-file-list-item")?.textContent.includes("note 39"));
    await shell.settled();
    // The list scrolls to it (smoothly).
    await browserPage.waitForFunction(inView, "note 39");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows the file as it is on disk once an edit kept over a pull is discarded", async () => {
    const path = "notes/scratch/2026-06-01-001.md";
    const files = { [path]: "# One\n\nbefore the pull" };
    const answers = [];
    const view = await mountNotes({
      read_file: ({ filePath }) => ({ value: files[filePath] ?? `# ${filePath}` }),
      "plugin:dialog|ask": () => ({ value: answers.shift() ?? false }),
    });
    const { page, shell } = view;
    await page.getByText("first scratch").click();
    await page.locator(".markdown-body").getByText("before the pull").waitFor();
    await shell.waitForListener("files-changed");
    await page.keyboard.press("Control+e");
    const editor = page.locator(".plx-code-editor textarea");
    await editor.waitFor();
    await editor.press("Control+End");
    await editor.pressSequentially(" and mine");

    // The pull replaces the file; the user keeps the edit ("Keep my edits": no).
    answers.push(false);
    files[path] = "# One\n\npulled from the remote";
    await shell.emit("files-changed", { folder: "notes" });
    await shell.waitForCall("plugin:dialog|ask");
    assert.equal(await editor.inputValue(), "# One\n\nbefore the pull and mine");

    // Then drops it after all: Cancel, and yes to discarding.
    answers.push(true);
    await page.locator('button[aria-label^="Cancel"]').click();
    await shell.waitForCall("plugin:dialog|ask", 2);
    assert.match(shell.calls("plugin:dialog|ask")[1].args.message, /Discard/i);
    await editor.waitFor({ state: "detached" });
    await page.locator(".markdown-body").getByText("pulled from the remote").waitFor();
    assert.equal(await page.locator(".markdown-body").getByText("before the pull").count(), 0);
    // An edit started now starts from the file on disk.
    await page.keyboard.press("Control+e");
    await editor.waitFor();
    assert.equal(await editor.inputValue(), "# One\n\npulled from the remote");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("closes a note that a sync removed, saying so, also on its Refresh, and keeps an unsaved edit of it open until it ends", async () => {
    const [first, second] = ["notes/scratch/2026-06-01-001.md", "notes/scratch/2026-06-01-002.md"];
    const files = { [first]: "# One\n\nfirst text", [second]: "# Two\n\nsecond text" };
    const answers = [];
    const view = await mountNotes({
      read_file: ({ filePath }) => (filePath in files ? { value: files[filePath] } : { error: "No such file or directory" }),
      "plugin:dialog|ask": () => ({ value: answers.shift() ?? false }),
      // The question about the removed note's edit, closed without an answer.
      "plugin:dialog|choose": { value: null },
    });
    const { page, shell } = view;
    const reader = page.locator(".markdown-body");
    const gone = (name) => page.getByText(`${name} is gone: a sync or another program removed or moved it.`, { exact: true });
    await page.getByText("first scratch").click();
    await reader.getByText("first text").waitFor();
    await shell.waitForListener("files-changed");

    // A pull removed it: the reader closes instead of showing a text no file holds.
    delete files[first];
    await shell.emit("files-changed", { folder: "notes" });
    await gone("2026-06-01-001.md").waitFor();
    await reader.waitFor({ state: "detached" });

    // Removed with no event seen: its Refresh closes it.
    await page.getByText("second scratch").click();
    await reader.getByText("second text").waitFor();
    delete files[second];
    await page.locator(".plx-file-detail-toolbar").getByRole("button", { name: /^Refresh/ }).click();
    await gone("2026-06-01-002.md").waitFor();
    await reader.waitFor({ state: "detached" });
    assert.equal(await page.getByText("No such file or directory").count(), 0, "no error toast");

    // During an unsaved edit the edit stays, told once; it closes when the edit ends.
    files[first] = "# One\n\nback again";
    await page.getByText("first scratch").click();
    await reader.getByText("back again").waitFor();
    await page.keyboard.press("Control+e");
    const editor = page.locator(".plx-code-editor textarea");
    await editor.waitFor();
    await editor.press("Control+End");
    await editor.pressSequentially(" and mine");
    delete files[first];
    await shell.emit("files-changed", { folder: "notes" });
    const told = page.getByText(/^2026-06-01-001\.md is gone: .*Your unsaved edit stays open/);
    await told.waitFor();
    assert.equal(shell.calls("plugin:dialog|choose").length, 1);
    const reads = shell.calls("read_file").length;
    await shell.emit("files-changed", { folder: "notes" });
    await shell.waitForCall("read_file", reads + 1);
    assert.equal(await told.count(), 1);
    assert.equal(await editor.inputValue(), "# One\n\nback again and mine");
    answers.push(true);
    await page.locator('button[aria-label^="Cancel"]').click();
    await shell.waitForCall("plugin:dialog|ask");
    await editor.waitFor({ state: "detached" });
    await reader.waitFor({ state: "detached" });
    assert.equal(await page.getByText("back again").count(), 0);
    assert.deepEqual(view.errors.filter((e) => !/No such file or directory/.test(e)), []);
    await view.close();
  });

  it("keeps the unsaved edit of a removed note as the note again or as a new note, as the user chooses; Save writes it again", async () => {
    const path = "notes/scratch/2026-06-01-001.md";
    const files = { [path]: "---\ndate: 2026-06-01T10:00:00Z\n---\n\n# One\n\nfirst text" };
    const choices = [];
    const view = await mountNotes({
      read_file: ({ filePath }) => (filePath in files ? { value: files[filePath] } : { error: "No such file or directory" }),
      "plugin:dialog|choose": () => ({ value: choices.shift() ?? null }),
      restore_note: ({ filePath, content, asNew }) => {
        const written = asNew ? filePath.replace(/\.md$/, "-1.md") : filePath;
        files[written] = content;
        return { value: { success: true, path: written, message: "Note restored" } };
      },
    });
    const { page, shell } = view;
    const reader = page.locator(".markdown-body");
    const editor = page.locator(".plx-code-editor textarea");
    const editAndRemove = async (words) => {
      await page.keyboard.press("Control+e");
      // The edit puts the caret after the front matter as it focuses the
      // field; typing before then (a slow machine) would type elsewhere.
      await page.waitForSelector(".plx-code-editor textarea:focus");
      await editor.pressSequentially(words);
      delete files[path];
      await shell.emit("files-changed", { folder: "notes" });
    };
    await page.getByText("first scratch").click();
    await reader.getByText("first text").waitFor();
    await shell.waitForListener("files-changed");

    // "Keep as the note" (the third button): the file again, with the edit.
    choices.push(2);
    await editAndRemove("again ");
    await shell.waitForCall("restore_note");
    const asked = shell.calls("plugin:dialog|choose")[0].args;
    assert.deepEqual([asked.title, asked.message, asked.buttons], [
      "Note removed",
      "2026-06-01-001.md was removed (by a sync or another program) while you were editing it. Keep your edit as this note again, keep it as a new note beside it, or discard it?",
      ["Discard", "Keep as a new note", "Keep as the note"],
    ]);
    assert.deepEqual(shell.calls("restore_note")[0].args, {
      filePath: path,
      content: "---\ndate: 2026-06-01T10:00:00Z\n---\n\nagain # One\n\nfirst text",
      asNew: false,
    });
    await editor.waitFor({ state: "detached" });
    await reader.getByText("again # One").waitFor();
    await page.getByText("2026-06-01-001.md is back with your edit").waitFor();

    // "Keep as a new note": written beside it, and the new note is open.
    choices.push(1);
    await editAndRemove("beside ");
    await shell.waitForCall("restore_note", 2);
    assert.equal(shell.calls("restore_note")[1].args.asNew, true);
    await page.locator(".plx-file-detail-title", { hasText: "2026-06-01-001-1.md" }).waitFor();
    await page.getByText("Your edit is kept as notes/scratch/2026-06-01-001-1.md").waitFor();

    // Closed without an answer: the edit stays, and Save writes the note again.
    files[path] = "# One\n\nback";
    await page.getByText("first scratch").click();
    await reader.getByText("back").waitFor();
    await editAndRemove("saved ");
    await page.getByText(/Your unsaved edit stays open; Save writes it as the note again/).waitFor();
    await editor.press("Control+s");
    await shell.waitForCall("restore_note", 3);
    assert.deepEqual(shell.calls("restore_note")[2].args, { filePath: path, content: "saved # One\n\nback" });
    await editor.waitFor({ state: "detached" });
    assert.equal(shell.calls("update_note").length, 0);
    assert.deepEqual(view.errors.filter((e) => !/No such file or directory/.test(e)), []);
    await view.close();
  });
});
