// The external files page in Chromium with the mock shell: rows with the
// "Missing" badge, reading and saving in place with the check for a change
// made by another program, forgetting files, importing, and open requests
// handled once each.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const entry = (path, patch = {}) => ({
  file_path: path,
  file_name: path.slice(path.lastIndexOf("/") + 1),
  parent_dir: path.slice(0, path.lastIndexOf("/")),
  exists: true,
  last_opened_at: new Date().toISOString(),
  last_modified_at: "2026-06-01T09:00:00.5+00:00",
  ...patch,
});
const NOTES = entry("/work/docs/notes.markdown");
const TODO = entry("/work/todo.txt");
const GONE = entry("/tmp/gone.md", { exists: false, last_modified_at: undefined });
const TEXTS = { [NOTES.file_path]: "# Notes heading\n\nbody", [TODO.file_path]: "plain *todo* text" };

function mountExternal({ commands = {}, props = {}, list = [NOTES, TODO, GONE] } = {}) {
  return mount({
    component: "src/pages/external-files/ExternalFilesPage.tsx",
    props: { active: true, openTarget: null, ...props },
    spies: ["onOpenTargetConsumed", "onImportResult"],
    commands: {
      list_external_files: { value: list },
      open_external_file: ({ filePath }) => {
        const known = list.find((e) => e.file_path === filePath);
        return known?.exists ? { value: { entry: known, content: TEXTS[filePath] } } : { error: "No such file or directory" };
      },
      save_external_file: ({ filePath }) => ({
        value: { entry: { ...list.find((e) => e.file_path === filePath), last_modified_at: "2026-06-02T10:00:00+00:00" }, message: "File saved" },
      }),
      remove_external_file: ({ filePath }) => ({ value: list.filter((e) => e.file_path !== filePath) }),
      clear_external_files: { value: [] },
      get_favorite_status: { value: false },
      "plugin:dialog|ask": { value: true },
      ...commands,
    },
  });
}

const rows = (page) => page.locator(".plx-file-list-item");
const row = (page, name) => rows(page).filter({ hasText: name });
const toast = (page, text) => page.locator(".mantine-Notification-root", { hasText: text });
const reader = (page) => page.locator(".plx-detail-pane");

describe("external files page", () => {
  it("lists each file with its folder and time, marks a missing one, and opens it as far as it can", async () => {
    const view = await mountExternal();
    const { page } = view;
    await rows(page).first().waitFor();
    assert.deepEqual(await rows(page).locator(".plx-file-list-title").allTextContents(), ["notes.markdown", "todo.txt", "gone.md"]);
    assert.deepEqual(await rows(page).locator(".plx-file-list-subtitle").allTextContents(), ["/work/docs", "/work", "/tmp"]);
    assert.match(await row(page, "notes.markdown").locator(".plx-file-list-meta").textContent(), /^\/work\/docsLast saved \d/);
    // Opened when this file was loaded, minutes ago on a slow machine.
    assert.match(await row(page, "gone.md").locator(".plx-file-list-meta").textContent(), /Last saved (Just now|\d+ min ago)/, "the opening time stands in");
    assert.deepEqual(await rows(page).locator(".plx-badge[data-tone='danger']").allTextContents(), ["Missing"]);
    assert.equal(await row(page, "gone.md").locator(".plx-badge").count(), 1);
    await page.getByText("Open a file with Penlore to start tracking it here").waitFor();

    // The missing file: the command's error in the reader, no editing, no reveal.
    await row(page, "gone.md").click();
    await reader(page).getByText("No such file or directory").waitFor();
    assert.equal(await page.getByRole("button", { name: /^Edit/ }).isDisabled(), true);
    await page.getByRole("button", { name: /^More/ }).click();
    assert.deepEqual(await page.locator(".plx-menu-item").allTextContents(), ["Copy full path on this device"]);
    await page.keyboard.press("Escape");

    // ".markdown" is Markdown here, with a split preview; a text file is plain, without one.
    await row(page, "notes.markdown").click();
    await page.getByRole("heading", { name: "Notes heading" }).waitFor();
    assert.equal(await page.locator(".plx-file-detail-title").getAttribute("title"), "/work/docs/notes.markdown");
    await page.getByRole("button", { name: /^Edit/ }).click();
    await page.getByRole("button", { name: /Split preview/ }).waitFor();
    await page.getByRole("button", { name: "Preview", exact: true }).click();
    await row(page, "todo.txt").click();
    await page.locator("pre.plx-mono-block", { hasText: "plain *todo* text" }).waitFor();
    await page.getByRole("button", { name: /^Edit/ }).click();
    await page.locator("textarea").waitFor();
    assert.equal(await page.getByRole("button", { name: /split preview/i }).count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("saves in place and keeps editing; asks before overwriting what another program wrote", async () => {
    const asked = [];
    let overwrite = false;
    const view = await mountExternal({
      commands: {
        "plugin:dialog|ask": (args) => {
          asked.push(args.message);
          return { value: overwrite };
        },
      },
    });
    const { page, shell } = view;
    await row(page, "notes.markdown").click();
    await page.getByRole("heading", { name: "Notes heading" }).waitFor();
    await page.getByRole("button", { name: /^Edit/ }).click();
    await page.locator("textarea").fill("# Saved heading");
    await page.keyboard.press("Control+s");
    await toast(page, "File saved").waitFor();
    assert.deepEqual(shell.calls("save_external_file")[0].args, { filePath: "/work/docs/notes.markdown", content: "# Saved heading" });
    assert.deepEqual(asked, [], "unchanged on disk: no question");
    assert.equal(await page.locator("textarea").inputValue(), "# Saved heading", "still editing");
    await page.getByRole("button", { name: "Preview", exact: true }).click();
    await page.getByRole("heading", { name: "Saved heading" }).waitFor();

    // Another program wrote the file since: the user is asked; "no" writes nothing.
    shell.answer("list_external_files", { value: [{ ...NOTES, last_modified_at: "2026-06-03T08:00:00+00:00" }, TODO, GONE] });
    await page.getByRole("button", { name: /^Edit/ }).click();
    await page.locator("textarea").fill("# Mine");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await shell.waitForCall("plugin:dialog|ask");
    assert.deepEqual(asked, ["notes.markdown was changed elsewhere after you started editing it. Overwrite it with your version?"]);
    await shell.settled();
    assert.equal(shell.calls("save_external_file").length, 1, "kept: nothing written");
    assert.equal(await page.locator("textarea").inputValue(), "# Mine");
    overwrite = true;
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await shell.waitForCall("save_external_file", 2);
    assert.equal(shell.calls("save_external_file")[1].args.content, "# Mine");

    // A failed save says why, in red, and keeps the edit.
    shell.answer("save_external_file", { error: "Permission denied" });
    shell.answer("list_external_files", { value: [{ ...NOTES, last_modified_at: "2026-06-02T10:00:00+00:00" }, TODO, GONE] });
    await page.locator("textarea").fill("# Again");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await toast(page, "Error: Permission denied").waitFor();
    assert.match(await toast(page, "Error: Permission denied").getAttribute("style"), /red/);
    assert.equal(await page.locator("textarea").inputValue(), "# Again");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("forgets one file or all of them, and imports the open file", async () => {
    const view = await mountExternal({
      commands: { import_files: { value: { success: false, imported: [], errors: ["File too large"] } } },
    });
    const { page, shell } = view;
    await row(page, "todo.txt").click();
    await page.locator("pre.plx-mono-block").waitFor();

    await page.getByRole("button", { name: "Import to Penlore" }).click();
    await toast(page, "Error: File too large").waitFor();
    assert.deepEqual(shell.calls("import_files")[0].args, { paths: ["/work/todo.txt"] });
    const imported = { success: true, imported: [{ path: "imports/docs/todo.txt.md" }], errors: [] };
    shell.answer("import_files", { value: imported });
    await page.getByRole("button", { name: "Import to Penlore" }).click();
    await toast(page, "Imported to Penlore").waitFor();
    assert.deepEqual((await view.spyCalls("onImportResult")).map((c) => c.args[0]), [imported]);

    // Forgetting another file keeps the reader; forgetting the open one clears it.
    shell.answer("remove_external_file", { value: [NOTES, TODO] });
    await row(page, "gone.md").click();
    await reader(page).getByText("No such file or directory").waitFor();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await toast(page, "Removed from external files").waitFor();
    assert.equal(shell.calls("plugin:dialog|ask").at(-1).args.message, "Remove this file from the external files list?");
    await page.getByText("Open a file with Penlore to start tracking it here").waitFor();
    assert.equal(await rows(page).count(), 2);
    await row(page, "todo.txt").click();
    await page.locator("pre.plx-mono-block").waitFor();

    await page.getByRole("button", { name: "Clear all" }).click();
    await toast(page, "Cleared external files list").waitFor();
    await page.getByText("No external files yet").waitFor();
    await page.getByText("Open a file with Penlore to start tracking it here").waitFor();
    assert.equal(await page.getByRole("button", { name: "Clear all" }).isDisabled(), true);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens a request once, however often it is delivered", async () => {
    const target = { filePath: TODO.file_path, requestId: 1000 };
    const view = await mountExternal({ props: { openTarget: target } });
    const { page, shell } = view;
    await page.locator("pre.plx-mono-block", { hasText: "plain *todo* text" }).waitFor();
    await view.setProps({ openTarget: { ...target } });
    await view.setProps({ openTarget: null });
    await view.setProps({ openTarget: target });
    await shell.settled();
    assert.equal(shell.calls("open_external_file").length, 1);
    // A new request for the file already shown opens nothing more.
    await view.setProps({ openTarget: { ...target, requestId: 1001 } });
    await shell.settled();
    assert.equal(shell.calls("open_external_file").length, 1);
    assert.equal((await view.spyCalls("onOpenTargetConsumed")).length, 2);
    assert.deepEqual(view.errors, []);
    await view.close();

    // A file new to the list, with the first listing answering while it is being opened: it opens all the same.
    const fresh = entry("/new/fresh.md");
    const late = await mountExternal({
      props: { openTarget: { filePath: fresh.file_path, requestId: 5 } },
      commands: { list_external_files: { hold: true }, open_external_file: { hold: true } },
    });
    await late.shell.waitForCall("list_external_files");
    await late.shell.waitForCall("open_external_file");
    late.shell.answer("list_external_files", { value: [fresh] });
    late.shell.release("list_external_files", { value: [] });
    await late.shell.settled();
    late.shell.release("open_external_file", { value: { entry: fresh, content: "# Fresh file" } });
    await late.page.getByRole("heading", { name: "Fresh file" }).waitFor();
    assert.equal(await rows(late.page).count(), 1);
    assert.deepEqual(late.errors, []);
    await late.close();
  });
});
