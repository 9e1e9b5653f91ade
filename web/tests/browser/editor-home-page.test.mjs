// The local directories page in Chromium with the mock shell: the root chosen
// from the folders that exist, walking folders with the mouse and the keys,
// Markdown and plain files, creating, saving and deleting, an open target
// under another root, and a slow read dropped for a newer one.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const ROOTS = {
  claude_path: "/home/u/.claude", claude_exists: true,
  cursor_path: "/home/u/.cursor", cursor_exists: true,
  codex_path: "/home/u/.codex", codex_exists: false,
  anonymous_path: "/home/u/.penlore/editor-anonymous", anonymous_exists: true,
};

// The folders of each root: rel -> entries (folders first, as the command lists them).
const dir = (rel, names) =>
  names.map((name) => {
    const isDir = name.endsWith("/");
    const clean = isDir ? name.slice(0, -1) : name;
    return { name: clean, rel_path: rel ? `${rel}/${clean}` : clean, is_dir: isDir };
  });
const TREE = {
  claude: {
    "": dir("", ["skills/", "CLAUDE.md", "notes.markdown", "page.mdx"]),
    skills: dir("skills", ["review/", "intro.md"]),
    "skills/review": dir("skills/review", ["SKILL.md"]),
  },
  cursor: { "": dir("", ["rules/"]), rules: dir("rules", ["style.mdc"]) },
  anonymous: { "": [] },
};
const TEXTS = {
  "CLAUDE.md": "# Claude memory\n\nremember this",
  "notes.markdown": "# not rendered here",
  "page.mdx": "# Rendered mdx",
  "skills/intro.md": "# Intro",
  "skills/review/SKILL.md": "# Review skill",
  "rules/style.mdc": "# Style rule",
};

function mountEditor({ commands = {}, props = {} } = {}) {
  return mount({
    component: "src/pages/editor-home/EditorHomePage.tsx",
    props: { active: true, openTarget: null, ...props },
    spies: ["onOpenTargetConsumed"],
    commands: {
      get_editor_data_roots: { value: ROOTS },
      list_editor_directory: ({ root, rel }) => {
        const listing = TREE[root]?.[rel];
        return listing ? { value: listing } : { error: "Not a directory" };
      },
      read_editor_home_file: ({ rel }) => (rel in TEXTS ? { value: TEXTS[rel] } : { error: "No such file or directory" }),
      resolve_editor_file_abs: ({ root, rel }) => ({ value: `/home/u/.${root}/${rel}` }),
      write_editor_file: ({ rel }) => ({ value: { success: true, rel_path: rel, message: "File saved" } }),
      create_editor_file: ({ rel }) => ({ value: { success: true, rel_path: rel ?? "untitled-1.md", message: "File created" } }),
      create_editor_directory: ({ rel }) => ({ value: { success: true, rel_path: rel, message: "Directory created" } }),
      delete_editor_file: ({ rel }) => ({ value: { success: true, rel_path: rel, message: "File deleted" } }),
      get_favorite_status: { value: false },
      "plugin:dialog|ask": { value: true },
      ...commands,
    },
  });
}

const rows = (page) => page.locator(".plx-file-list-item");
const rowNames = (page) => rows(page).locator(".plx-file-list-title").allTextContents();
const activeRow = (page) => page.locator(".plx-file-list-item[data-active='true'] .plx-file-list-title");
const rootButton = (page, name) => page.locator(".plx-editor-home-roots button", { hasText: name });
const toolbarTitle = (page) => page.locator(".plx-file-detail-title");
const toast = (page, text) => page.locator(".mantine-Notification-root", { hasText: text });
const button = (page, name) => page.getByRole("button", { name, exact: true });

describe("local directories page", () => {
  it("starts on the first assistant folder that exists and shows missing and unreadable roots", async () => {
    const cases = [
      [{ claude_exists: false }, "Cursor"],
      [{ claude_exists: false, cursor_exists: false, codex_exists: false }, "Anonymous"],
    ];
    for (const [patch, expected] of cases) {
      const view = await mountEditor({ commands: { get_editor_data_roots: { value: { ...ROOTS, ...patch } } } });
      const { page, shell } = view;
      await page.locator(".plx-editor-home-roots button[data-active='true']", { hasText: expected }).waitFor();
      assert.equal(await rootButton(page, "Claude").isDisabled(), true);
      assert.equal(await rootButton(page, "Codex").isDisabled(), true);
      await shell.settled();
      assert.deepEqual([...new Set(shell.calls("list_editor_directory").map((c) => c.args.root))], [expected.toLowerCase()],
        "only the shown root is listed");
      assert.deepEqual(view.errors, []);
      await view.close();
    }

    // A root that vanished after the start: its own missing state; then unreadable roots disable everything.
    const view = await mountEditor({ commands: { get_editor_data_roots: { error: "HOME is not set" } } });
    const { page } = view;
    await page.getByText("This directory does not exist yet (install or run the tool once).").waitFor();
    for (const name of ["Claude", "Cursor", "Codex", "Anonymous", "New File", "New Folder"]) {
      assert.equal(await page.getByRole("button", { name }).first().isDisabled(), true, name);
    }
    assert.equal(await page.locator(".plx-empty-state-title").count(), 1, "only the detail's title: the missing state has none");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows every root's name whole in a window of 960 by 680", async () => {
    const view = await mountEditor();
    await view.page.setViewportSize({ width: 960, height: 680 });
    await rootButton(view.page, "Anonymous").waitFor();
    const cut = await view.page.locator(".plx-editor-home-roots button").evaluateAll((buttons) =>
      buttons.filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.textContent));
    assert.deepEqual(cut, []);
    await view.close();
  });

  it("walks folders with the mouse, the arrows and Enter; Up returns to the root", async () => {
    const view = await mountEditor();
    const { page, shell } = view;
    await rows(page).first().waitFor();
    assert.deepEqual(await rowNames(page), ["skills", "CLAUDE.md", "notes.markdown", "page.mdx"]);
    assert.equal(await rows(page).first().locator(".plx-file-list-subtitle").textContent(), "Folder");
    assert.equal(await page.locator(".plx-editor-home-location").textContent(), "/home/u/.claude");
    assert.equal(await button(page, "Up").count(), 0);

    // ArrowDown from nothing highlights the folder without entering it; the next one opens the file.
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector(".plx-file-list-item[data-active='true']")?.textContent.includes("skills"));
    assert.equal(shell.calls("read_editor_home_file").length, 0);
    await page.keyboard.press("ArrowDown");
    await page.getByRole("heading", { name: "Claude memory" }).waitFor();
    assert.equal(await toolbarTitle(page).textContent(), "CLAUDE.md");
    assert.equal(await toolbarTitle(page).getAttribute("title"), "/home/u/.claude/CLAUDE.md");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await page.locator(".plx-editor-home-location", { hasText: "skills" }).waitFor();
    // The location changes at once, the rows with the folder's listing.
    await rows(page).filter({ hasText: "intro.md" }).waitFor();
    assert.deepEqual(await rowNames(page), ["review", "intro.md"]);
    await page.getByText("Pick a file on the left to preview or edit").waitFor();

    // A click enters a folder; Up at the first level returns to the root and hides itself.
    await rows(page).first().click();
    await page.locator(".plx-editor-home-location", { hasText: "skills/review" }).waitFor();
    await button(page, "Up").click();
    await page.locator(".plx-editor-home-location", { hasText: /^skills$/ }).waitFor();
    await button(page, "Up").click();
    await page.locator(".plx-editor-home-location", { hasText: "/home/u/.claude" }).waitFor();
    assert.equal(await button(page, "Up").count(), 0);

    // Another root starts at its top with nothing open.
    await rootButton(page, "Cursor").click();
    await page.getByText("rules", { exact: true }).waitFor();
    assert.deepEqual(shell.calls("list_editor_directory").at(-1).args, { root: "cursor", rel: "" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("renders only the rows near the view of a folder of thousands, and the keys reach any of them", async () => {
    const many = Array.from({ length: 3000 }, (_, i) => ({ name: `n-${String(i).padStart(4, "0")}.md`, rel_path: `n-${String(i).padStart(4, "0")}.md`, is_dir: false }));
    const view = await mountEditor({ commands: { list_editor_directory: { value: many }, read_editor_home_file: { value: "# many" } } });
    const { page } = view;
    await rows(page).first().waitFor();
    assert.ok((await rows(page).count()) < 100, "a window of rows, not all 3000");
    await page.keyboard.press("ArrowUp");
    await page.locator(".plx-file-list-item[data-active='true']", { hasText: "n-2999.md" }).waitFor();
    assert.equal(await page.locator(".plx-file-list-item", { hasText: "n-2999.md" }).isVisible(), true);
    assert.equal(await rows(page).filter({ hasText: "n-0000.md" }).count(), 0, "the first rows left the window");
    await page.keyboard.press("ArrowUp");
    await page.locator(".plx-file-list-item[data-active='true']", { hasText: "n-2998.md" }).waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("renders Markdown names with a split preview and shows other files as plain text", async () => {
    const view = await mountEditor();
    const { page } = view;
    await rows(page).first().waitFor();

    await page.getByText("notes.markdown").click();
    await page.locator("pre.plx-mono-block", { hasText: "# not rendered here" }).waitFor();
    await page.getByRole("button", { name: /^Edit/ }).first().click();
    await page.locator("textarea").waitFor();
    assert.equal(await page.getByRole("button", { name: /split preview/i }).count(), 0, "no split preview for .markdown");
    await button(page, "Cancel").click();

    await page.getByText("page.mdx").click();
    await page.getByRole("heading", { name: "Rendered mdx" }).waitFor();
    await page.getByRole("button", { name: /Edit/ }).first().click();
    await page.getByRole("button", { name: /Split preview/ }).click();
    await page.locator(".plx-document-split-preview h1", { hasText: "Rendered mdx" }).waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("creates files and folders where the user is, saves and deletes", async () => {
    const view = await mountEditor();
    const { page, shell } = view;
    await rows(page).first().waitFor();

    // New file inside skills: skills/untitled.md, opened for editing.
    await rows(page).first().click();
    await page.locator(".plx-editor-home-location", { hasText: "skills" }).waitFor();
    TEXTS["skills/untitled.md"] = "";
    await button(page, "New File").click();
    await toast(page, "File created").waitFor();
    assert.deepEqual(shell.calls("create_editor_file")[0].args, { root: "claude", rel: "skills/untitled.md", initialContent: "" });
    await page.locator("textarea").waitFor();
    assert.deepEqual(await toolbarTitle(page).locator("span > span").allTextContents(), ["untitled.md", "skills"], "the file name before its folder");

    // Saving writes the text, leaves edit mode and reads the file again.
    await page.locator("textarea").fill("# Fresh");
    TEXTS["skills/untitled.md"] = "# Fresh";
    await page.keyboard.press("Control+s");
    await toast(page, "File saved").waitFor();
    assert.deepEqual(shell.calls("write_editor_file")[0].args, { root: "claude", rel: "skills/untitled.md", content: "# Fresh" });
    await page.getByRole("heading", { name: "Fresh" }).waitFor();

    // Delete asks first, then clears the reader.
    await page.getByRole("button", { name: /^Delete/ }).click();
    await toast(page, "File deleted").waitFor();
    assert.equal(shell.calls("plugin:dialog|ask").at(-1).args.message, "Delete this file?");
    assert.deepEqual(shell.calls("delete_editor_file")[0].args, { root: "claude", rel: "skills/untitled.md" });
    await page.getByText("Pick a file on the left to preview or edit").waitFor();

    // New folder: created and entered; one that exists already is entered with the command's message.
    TREE.claude["skills/new-folder"] = [];
    await button(page, "New Folder").click();
    await page.locator(".plx-editor-home-location", { hasText: "skills/new-folder" }).waitFor();
    await page.getByText("This folder is empty").waitFor();
    await button(page, "Up").click();
    await rows(page).first().waitFor();
    shell.answer("create_editor_directory", { error: "Directory already exists" });
    await button(page, "New Folder").click();
    await page.locator(".plx-editor-home-location", { hasText: "skills/new-folder" }).waitFor();
    assert.equal(await toast(page, "Directory already exists").count(), 1);
    assert.doesNotMatch(await toast(page, "Directory already exists").getAttribute("style"), /red/);
    // A file of that name is no folder to enter: the error stays an error.
    await button(page, "Up").click();
    await rows(page).first().waitFor();
    TREE.claude["skills/new-folder"] = undefined;
    await button(page, "New Folder").click();
    await toast(page, "Error: Directory already exists").waitFor();
    assert.equal(await page.locator(".plx-editor-home-location").textContent(), "skills");
    TREE.claude["skills/new-folder"] = [];

    // On the drafts root the command picks the name.
    await rootButton(page, "Anonymous").click();
    await page.getByText("No anonymous files yet").waitFor();
    await page.getByText("Select a file or create a new anonymous draft").waitFor();
    TEXTS["untitled-1.md"] = "";
    await button(page, "New File").click();
    await shell.waitForCall("create_editor_file", 2);
    assert.deepEqual(shell.calls("create_editor_file")[1].args, { root: "anonymous", rel: null, initialContent: "" });
    await page.locator("textarea").waitFor();

    // A failed save keeps the edit and says why, in red.
    shell.answer("write_editor_file", { error: "Permission denied" });
    await page.locator("textarea").fill("kept");
    await button(page, "Save").click();
    await toast(page, "Error: Permission denied").waitFor();
    assert.match(await toast(page, "Error: Permission denied").getAttribute("style"), /red/);
    assert.equal(await page.locator("textarea").inputValue(), "kept");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens a target under another root, then reports it consumed; a slow read is dropped for a newer one", async () => {
    const view = await mountEditor({ props: { openTarget: { root: "cursor", relPath: "rules/style.mdc" } } });
    const { page, shell } = view;
    await page.getByRole("heading", { name: "Style rule" }).waitFor();
    assert.equal(await page.locator(".plx-editor-home-roots button[data-active='true']").textContent(), "Cursor");
    assert.equal(await page.locator(".plx-editor-home-location").textContent(), "rules");
    assert.equal(await activeRow(page).textContent(), "style.mdc");
    await page.waitForFunction(() => window.__harnessSpyCalls.some((c) => c.name === "onOpenTargetConsumed"));
    await view.setProps({ openTarget: null });
    assert.deepEqual([...new Set(shell.calls("read_editor_home_file").map((c) => c.args.rel))], ["rules/style.mdc"]);

    await rootButton(page, "Claude").click();
    await rows(page).first().waitFor();
    shell.answer("read_editor_home_file", ({ rel }) => (rel === "CLAUDE.md" ? { hold: true } : { value: TEXTS[rel] }));
    await page.getByText("CLAUDE.md").click();
    await page.getByText("page.mdx").click();
    await page.getByRole("heading", { name: "Rendered mdx" }).waitFor();
    shell.release("read_editor_home_file", { value: TEXTS["CLAUDE.md"] });
    await shell.settled();
    assert.equal(await page.getByRole("heading", { name: "Claude memory" }).count(), 0, "the late answer is dropped");
    assert.equal(await toolbarTitle(page).textContent(), "page.mdx");

    // A reading failure keeps the toolbar (the file can still be deleted).
    shell.answer("read_editor_home_file", { error: "File too large to preview" });
    await page.getByText("notes.markdown").click();
    await page.getByText("File too large to preview").waitFor();
    await page.getByRole("button", { name: /^Delete/ }).waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
