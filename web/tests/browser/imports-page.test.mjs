// The imports page in Chromium with the mock shell: image rows, a file asked
// for after an import, saving in place and deleting.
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

const ENTRIES = [
  { name: "shot.png.md", path: "imports/images/shot.png.md", source_type: "import", modified: "2026-06-01T10:00:00+02:00", size: 10, preview: "image preview text", modifiedTs: 0, preview_image: "imports/images/shot.png" },
  { name: "readme.md", path: "imports/docs/readme.md", source_type: "import", modified: "2026-06-01T09:00:00+02:00", size: 10, preview: "readme preview", modifiedTs: 0 },
];
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

function mountImports(commands = {}) {
  return mountComponent(browser, harness.base, {
    component: "tests/browser/fixtures/PendingPathPages.tsx#ImportsWithPending",
    props: { active: true },
    commands: {
      list_files_page: { value: { entries: ENTRIES, total: 2, offset: 0, limit: 10, has_more: false } },
      read_file: ({ filePath }) => ({ value: `# ${filePath}\n\ntext` }),
      read_file_base64: { value: PNG },
      get_favorite_status: { value: false },
      ...commands,
    },
  });
}

describe("imports page", () => {
  it("shows image rows with a thumbnail and no preview text", async () => {
    const view = await mountImports();
    await view.page.getByText("readme preview").waitFor();
    await view.page.locator(".plx-clip-thumbnail img").waitFor();
    assert.equal(await view.page.getByText("image preview text").count(), 0);
    assert.deepEqual([...new Set(view.shell.calls("read_file_base64").map((c) => c.args.filePath))], ["imports/images/shot.png"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows the picture a sync put under an image's name, not the one it replaced", async () => {
    // Two pictures under one name: a pull replaced the first with the second.
    const OTHER = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    let picture = { version: "1.000000001-68", base64: PNG };
    const entries = () => [{ ...ENTRIES[0], preview_image_version: picture.version }, ENTRIES[1]];
    const view = await mountImports({
      list_files_page: () => ({ value: { entries: entries(), total: 2, offset: 0, limit: 10, has_more: false } }),
      read_file_base64: () => ({ value: picture.base64 }),
    });
    const image = view.page.locator(".plx-clip-thumbnail img");
    await view.page.waitForFunction((url) => document.querySelector(".plx-clip-thumbnail img")?.src === url, `data:image/png;base64,${PNG}`);

    picture = { version: "2.000000002-68", base64: OTHER };
    await view.shell.waitForListener("files-changed");
    await view.shell.emit("files-changed", { folder: "imports" });
    await view.page.waitForFunction((url) => document.querySelector(".plx-clip-thumbnail img")?.src === url, `data:image/png;base64,${OTHER}`);
    assert.equal(await image.count(), 1);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("says why a file that is no text file does not open", async () => {
    const view = await mountImports({
      read_file: ({ filePath }) => (filePath === "imports/docs/readme.md" ? { error: "Not a text file" } : { value: "# text" }),
    });
    await view.page.getByText("readme preview").click();
    await view.page.getByText("Not a text file").waitFor();
    assert.equal(await view.page.locator(".plx-file-detail-title").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens a file asked for after an import once the list has been read again", async () => {
    const view = await mountImports();
    await view.page.getByText("readme preview").waitFor();
    const loads = view.shell.calls("list_files_page").length;
    view.shell.answer("list_files_page", { hold: true });
    await view.setProps({ pending: "imports/docs/later.md" });
    await view.shell.waitForCall("list_files_page", loads + 1);
    assert.equal(view.shell.calls("read_file").length, 0, "the file waits for the list");
    view.shell.release("list_files_page", { value: { entries: ENTRIES, total: 12, offset: 0, limit: 10, has_more: true } });
    await view.page.locator(".plx-file-detail-title[title='imports/docs/later.md']").waitFor();
    assert.deepEqual(view.shell.calls("read_file").map((c) => c.args), [{ filePath: "imports/docs/later.md" }]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps editing after a save and leaves the reader empty after a delete", async () => {
    // The desktop side stamps the front matter of what it saves.
    const files = { "imports/docs/readme.md": "---\nupdated: old\n---\n# Readme" };
    const view = await mountImports({
      read_file: ({ filePath }) => ({ value: files[filePath] }),
      update_note: ({ filePath, content }) => {
        files[filePath] = content.replace("updated: old", "updated: new");
        return { value: { success: true, path: "", message: "Note saved" } };
      },
      "plugin:dialog|ask": { value: true },
      delete_note: { value: { success: true, path: "", message: "Note deleted" } },
    });
    await view.page.getByText("readme preview").click();
    await view.page.getByRole("button", { name: /^Edit/ }).click();
    const editor = view.page.locator(".plx-code-textarea");
    await editor.fill("---\nupdated: old\n---\n# Changed");
    await editor.press("Control+s");
    await view.toastSeen("File saved");
    await view.page.waitForFunction(() => document.querySelector(".plx-code-textarea")?.value.includes("updated: new"));
    assert.equal(await editor.inputValue(), "---\nupdated: new\n---\n# Changed", "the edit goes on from the stored text");
    await view.page.getByRole("button", { name: "Preview", exact: true }).click();
    await view.page.getByRole("heading", { name: "Changed" }).waitFor();

    await view.page.getByRole("button", { name: /^Delete/ }).click();
    await view.toastSeen("Import deleted");
    await view.page.getByText("Select a file or drag one into the window").waitFor();
    assert.deepEqual(view.shell.calls("delete_note").map((c) => c.args), [{ filePath: "imports/docs/readme.md" }]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
