// The AI configuration page in Chromium with the mock shell: a tab's merged
// listing, the newest load winning a source switch, reading with the arrow
// keys, and an empty group.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const entry = (path, modifiedTs, preview = "") => ({ name: path.split("/").pop(), path, source_type: "config", modified: "2026-06-01T10:00:00Z", size: 10, preview, modifiedTs });

const FOLDERS = {
  "claude-config/memory": [entry("claude-config/memory/MEMORY.md", 10, "memory preview")],
  "claude-config/projects": [entry("claude-config/projects/app/memory/notes.md", 20), entry("claude-config/projects/app/docs/spec.md", 30)],
  "claude-config/root-docs": [entry("claude-config/root-docs/guide.md", 5)],
  "cursor-config/rules": [entry("cursor-config/rules/style.mdc", 1)],
};

function mountConfig(commands = {}) {
  return mount({
    component: "src/pages/ai-config/AiConfigPage.tsx",
    props: { active: true },
    commands: {
      list_files: ({ folder }) => ({ value: FOLDERS[folder] ?? [] }),
      read_file: ({ filePath }) => ({ value: `# ${filePath}\n\nbody` }),
      get_favorite_status: { value: false },
      ...commands,
    },
  });
}

const rowTitles = (page) => page.locator(".plx-file-list-title").allTextContents();

describe("AI config page", () => {
  it("lists Claude's memory with the projects' memory newest first and reads files with the arrow keys", async () => {
    const view = await mountConfig();
    const { page, shell } = view;
    await page.getByText("memory preview").waitFor();
    assert.deepEqual(await rowTitles(page), ["notes.md", "MEMORY.md"]);
    assert.deepEqual([...new Set(shell.calls("list_files").map((c) => c.args.folder))].sort(), ["claude-config/memory", "claude-config/projects"]);
    await page.getByText("claude-config/projects/app/memory/notes.md").first().waitFor();

    await page.keyboard.press("ArrowDown");
    assert.equal(shell.calls("read_file").length, 0, "nothing selected: the keys do nothing");
    await page.getByText("MEMORY.md", { exact: true }).click();
    await page.getByRole("heading", { name: "claude-config/memory/MEMORY.md" }).waitFor();
    await page.keyboard.press("ArrowUp");
    await page.getByRole("heading", { name: "claude-config/projects/app/memory/notes.md" }).waitFor();

    await page.getByRole("button", { name: "Knowledge", exact: true }).click();
    await page.getByText("Select a file to view").waitFor();
    await page.getByText("guide.md", { exact: true }).waitFor();
    assert.deepEqual(await rowTitles(page), ["spec.md", "guide.md"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows Cursor's rules after a switch whatever order the listings finish in, and the sync hint for an empty group", async () => {
    const view = await mountConfig();
    const { page, shell } = view;
    await page.getByText("memory preview").waitFor();
    await page.getByRole("button", { name: "Knowledge", exact: true }).click();
    await page.getByText("guide.md", { exact: true }).waitFor();

    // The Claude listing started now answers after Cursor's.
    shell.answer("list_files", ({ folder }) => (folder.startsWith("claude-config") ? { hold: true } : { value: FOLDERS[folder] ?? [] }));
    await page.getByRole("button", { name: "Refresh" }).click();
    await page.getByRole("button", { name: "Cursor", exact: true }).click();
    await page.getByText("style.mdc", { exact: true }).waitFor();
    shell.release("list_files", { value: FOLDERS["claude-config/root-docs"] });
    shell.release("list_files", { value: FOLDERS["claude-config/projects"] });
    await shell.settled();
    assert.deepEqual(await rowTitles(page), ["style.mdc"]);
    assert.equal(await page.getByRole("button", { name: "Rules", exact: true }).getAttribute("aria-pressed"), "true");

    await page.getByRole("button", { name: "Skills", exact: true }).click();
    await page.getByText("No files yet").waitFor();
    await page.getByText("Click 'Sync to Git' to sync config").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
