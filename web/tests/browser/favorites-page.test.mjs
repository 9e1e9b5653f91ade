// The favorites page in Chromium with the mock shell: rows and their badges,
// the folding of change events into one load, the keyboard, unstarring the
// open favorite, failures, and a slow answer for another favorite.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const fav = (id, patch = {}) => ({
  target_id: id, title: `${id}.md`, source_type: "note", favorited_at: new Date().toISOString(),
  modified: "2026-06-01T09:00:00Z", preview: `preview of ${id}`, exists: true, is_external: false,
  rel_path: `notes/scratch/${id}.md`, absolute_path: null, ...patch,
});
const body = (id, patch = {}) => ({
  target_id: id, title: `${id}.md`, content: `# Heading ${id}\n\ntext of ${id}`, source_type: "note", exists: true,
  rel_path: `notes/scratch/${id}.md`, absolute_path: null, ...patch,
});
const LIST = [
  fav("a"),
  fav("b", { source_type: "clip", title: "clip b", rel_path: "clips/b.md" }),
  fav("gone", { source_type: "mystery", exists: false, preview: "- [ ] a **task** with a [link](https://x.org)\n> quoted `code`" }),
  fav("ext", { source_type: "external", rel_path: null, absolute_path: "/tmp/outside/ext.md" }),
];
const contents = {
  a: body("a"),
  b: body("b", { rel_path: "clips/b.md" }),
  gone: body("gone", { content: "" }),
  ext: body("ext", { rel_path: null, absolute_path: "/tmp/outside/ext.md" }),
};

function mountFavorites(commands = {}, props = {}) {
  return mount({
    component: "src/pages/favorites/FavoritesPage.tsx",
    props: { active: true, ...props },
    commands: {
      list_favorites: { value: LIST },
      read_favorite_content: ({ targetId }) => ({ value: contents[targetId] }),
      get_favorite_status: { value: true },
      ...commands,
    },
  });
}

const rows = (page) => page.locator(".plx-file-list-item");
const toolbarTitle = (page) => page.locator(".plx-file-detail-title");
const errorToast = (page, text) => page.locator(".mantine-Notification-root", { hasText: text });

describe("favorites page", () => {
  it("lists each favorite with its source, the missing badge and the count; opens repository, missing and outside files", async () => {
    const view = await mountFavorites();
    const { page, shell } = view;
    await rows(page).first().waitFor();
    assert.equal(await page.locator(".plx-pane-header .plx-badge").textContent(), "4");
    assert.deepEqual(await rows(page).locator(".plx-file-list-subtitle").allTextContents(), ["Note", "Clipboard", "File", "External file"]);
    assert.deepEqual(await rows(page).locator(".plx-badge[data-tone='danger']").allTextContents(), ["Missing"]);
    assert.equal(await rows(page).nth(2).locator(".plx-badge").count(), 1, "only the missing row has the badge");
    await page.getByText("preview of b").waitFor();
    assert.equal(await rows(page).nth(2).locator(".plx-file-list-preview").textContent(), "a task with a link\nquoted code", "no Markdown marks");
    await page.getByText("Select a favorite to view").waitFor();

    await rows(page).nth(1).click();
    await page.getByRole("heading", { name: "Heading b" }).waitFor();
    assert.equal(await toolbarTitle(page).getAttribute("title"), "clips/b.md");
    assert.deepEqual(await toolbarTitle(page).locator("span > span").allTextContents(), ["b.md", "clips"]);
    assert.equal(await rows(page).nth(1).getAttribute("data-active"), "true");
    assert.deepEqual(shell.calls("read_favorite_content").map((c) => c.args), [{ targetId: "b" }]);

    await rows(page).nth(2).click();
    await page.getByText("The original file for this favorite no longer exists.").waitFor();

    await rows(page).nth(3).click();
    await page.getByRole("heading", { name: "Heading ext" }).waitFor();
    assert.equal(await toolbarTitle(page).getAttribute("title"), "/tmp/outside/ext.md");
    await shell.waitForCall("get_favorite_status", 3);
    assert.deepEqual(shell.calls("get_favorite_status").at(-1).args, { relPath: null, absolutePath: "/tmp/outside/ext.md" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("folds a burst of change events into one load, ignores other folders, and keeps an unchanged list", async () => {
    const view = await mountFavorites();
    const { page, shell } = view;
    await rows(page).first().waitFor();
    await shell.waitForListener("favorites-changed");
    await shell.waitForListener("files-changed");
    // Development mode mounts twice: count from what the first showing did.
    await shell.settled();
    const base = shell.calls("list_favorites").length;

    await shell.emitBurst([["files-changed", { folder: "notes" }], ...Array.from({ length: 10 }, () => ["favorites-changed"])]);
    await shell.waitForCall("list_favorites", base + 1);
    await shell.settled();
    assert.equal(shell.calls("list_favorites").length, base + 1, "ten events and a notes change give one load");

    // A list differing only in the starring time keeps the shown rows, with their old times.
    shell.answer("list_favorites", { value: LIST.map((f) => ({ ...f, favorited_at: "2020-01-01T00:00:00Z" })) });
    await shell.emit("files-changed", { folder: "favorites" });
    await shell.waitForCall("list_favorites", base + 2);
    await rows(page).first().waitFor();
    // The rows were starred when this file was loaded, minutes ago on a slow machine.
    const meta = await rows(page).first().locator(".plx-file-list-meta").textContent();
    assert.match(meta, /Just now|min ago/);
    assert.doesNotMatch(meta, /2020/);

    // Not shown: no listening; shown again: one load.
    await view.setProps({ active: false });
    await shell.waitForNoListener("favorites-changed");
    await shell.emit("favorites-changed", null);
    await view.setProps({ active: true });
    await shell.waitForCall("list_favorites", base + 3);
    await shell.settled();
    assert.equal(shell.calls("list_favorites").length, base + 3);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("walks the list with the arrow keys and closes the reader when the open favorite is unstarred", async () => {
    const view = await mountFavorites({ set_favorite: { value: false } });
    const { page, shell } = view;
    await rows(page).first().waitFor();
    await page.keyboard.press("ArrowUp");
    await page.getByRole("heading", { name: "Heading ext" }).waitFor();
    await page.keyboard.press("ArrowDown");
    await shell.settled();
    assert.deepEqual(shell.calls("read_favorite_content").map((c) => c.args.targetId), ["ext"], "ArrowDown on the last does nothing");
    await page.keyboard.press("ArrowUp");
    await page.getByText("The original file for this favorite no longer exists.").waitFor();

    await rows(page).first().click();
    await page.getByRole("heading", { name: "Heading a" }).waitFor();
    shell.answer("list_favorites", { value: LIST.slice(1) });
    await page.getByRole("button", { name: /Remove favorite/ }).click();
    await page.getByText("Removed from favorites").waitFor();
    assert.deepEqual(shell.calls("set_favorite")[0].args, {
      relPath: "notes/scratch/a.md", absolutePath: null, title: "a.md", sourceType: "note", favorited: false,
    });
    await shell.emit("favorites-changed", null);
    await page.getByText("Select a favorite to view").waitFor();
    assert.equal(await rows(page).count(), 3);
    assert.equal(await page.locator(".plx-pane-header .plx-badge").textContent(), "3");

    // With none open again, ArrowDown opens the first.
    await page.keyboard.press("ArrowDown");
    await page.getByRole("heading", { name: "Heading b" }).waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows a slow answer only under its own favorite", async () => {
    const view = await mountFavorites({
      read_favorite_content: ({ targetId }) => (targetId === "a" ? { hold: true } : { value: contents[targetId] }),
    });
    const { page, shell } = view;
    await rows(page).first().click();
    await shell.waitForCall("read_favorite_content");
    await rows(page).nth(1).click();
    await page.getByRole("heading", { name: "Heading b" }).waitFor();
    shell.release("read_favorite_content", { value: contents.a });
    await shell.settled();
    assert.equal(await page.getByRole("heading", { name: "Heading a" }).count(), 0, "the late answer for a is dropped");
    await page.getByRole("heading", { name: "Heading b" }).waitFor();
    assert.equal(await toolbarTitle(page).getAttribute("title"), "clips/b.md");
    assert.deepEqual(await toolbarTitle(page).locator("span > span").allTextContents(), ["b.md", "clips"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("reports failures in the error colour: an empty list keeps nothing, a failed reload keeps the rows, a failed read empties the reader", async () => {
    const view = await mountFavorites({ list_favorites: { value: [] } });
    const { page, shell } = view;
    await page.getByText("No favorites yet").waitFor();
    assert.equal(await page.locator(".plx-pane-header .plx-badge").textContent(), "0");

    shell.answer("list_favorites", { value: LIST });
    await shell.emit("favorites-changed", null);
    await rows(page).first().waitFor();
    shell.answer("list_favorites", { error: "Penlore not initialized" });
    await shell.emit("favorites-changed", null);
    await errorToast(page, "Error: Penlore not initialized").waitFor();
    assert.match(await errorToast(page, "Error: Penlore not initialized").getAttribute("style"), /red/);
    assert.equal(await rows(page).count(), 4, "the rows stay");

    shell.answer("read_favorite_content", { error: "Favorite not found" });
    await rows(page).first().click();
    await errorToast(page, "Error: Favorite not found").waitFor();
    assert.match(await errorToast(page, "Error: Favorite not found").getAttribute("style"), /red/);
    assert.equal(await page.locator(".plx-detail-surface").textContent(), "");
    assert.equal(await toolbarTitle(page).getAttribute("title"), "notes/scratch/a.md");
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
