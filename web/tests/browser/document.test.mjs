// The detail pane's toolbar, editor and actions in Chromium: shortcuts against
// the focus, saving and cancelling, the split preview, the two questions that
// protect an edit, the more menu, PDF export and the favorite star.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const components = componentHarness();

const PANE = "tests/browser/fixtures/DocumentPane.tsx";
const ABSOLUTE = "/home/user/.penlore/notes/a.md";
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// A detail pane over two files kept in `files`; update_note writes there.
async function mountPane(files, commands = {}) {
  const view = await components.mount({
    component: PANE,
    props: { path: "notes/a.md", otherPath: "notes/b.md", active: true },
    spies: ["onRefresh", "onDelete", "onCopy"],
    commands: {
      read_file: ({ filePath }) => ({ value: files[filePath] }),
      update_note: ({ filePath, content }) => {
        files[filePath] = content;
        return { value: { success: true, message: "Saved" } };
      },
      get_favorite_status: { value: false },
      ...commands,
    },
  });
  await view.page.getByRole("heading", { name: "A", exact: true }).waitFor();
  return view;
}

const button = (page, label) => page.locator(`button[aria-label^="${label}"]`);
async function spyCounts(view) {
  const counts = { onRefresh: 0, onDelete: 0, onCopy: 0 };
  for (const call of await view.spyCalls()) counts[call.name] += 1;
  return counts;
}

describe("detail toolbar and editor", () => {
  it("answers its shortcuts outside the editor only; Ctrl+S saves and Escape cancels in it", async () => {
    const files = { "notes/a.md": "# A\n\nFirst text", "notes/b.md": "# B" };
    const view = await mountPane(files);
    const { page } = view;
    const url = page.url();

    for (const key of ["Control+r", "Control+Delete", "Control+Shift+c"]) await page.keyboard.press(key);
    assert.deepEqual(await spyCounts(view), { onRefresh: 1, onDelete: 1, onCopy: 1 });
    assert.equal(await button(page, "Split preview").count(), 0, "no split preview button before editing");

    await page.keyboard.press("Control+e");
    await page.waitForSelector("textarea:focus");
    // (Ctrl+Shift+S saves here: the editor takes Ctrl+S with any other modifier.)
    for (const key of ["Control+End", "Control+e", "Control+r", "Control+Delete", "Control+Shift+c", "Control+."]) {
      await page.keyboard.press(key);
    }
    assert.deepEqual(await spyCounts(view), { onRefresh: 1, onDelete: 1, onCopy: 1 });
    assert.equal(await page.locator("[role=menu]").count(), 0);
    assert.deepEqual(
      await Promise.all(["Refresh", "Edit", "Delete", "Split preview", "Copy"].map((l) => button(page, l).count())),
      [0, 0, 0, 1, 1],
      "while editing: refresh, edit and hidden actions gone, split preview shown",
    );

    await page.keyboard.type(" and more");
    await page.keyboard.press("Control+s");
    await page.locator("textarea").waitFor({ state: "detached" });
    assert.deepEqual(view.shell.calls("update_note").map((c) => c.args), [
      { filePath: "notes/a.md", content: "# A\n\nFirst text and more" },
    ]);
    assert.ok((await page.textContent(".markdown-body")).includes("First text and more"));

    // An unchanged edit ends on Escape without a question.
    await page.keyboard.press("Control+e");
    await page.waitForSelector("textarea:focus");
    await page.keyboard.press("Escape");
    await page.locator("textarea").waitFor({ state: "detached" });
    assert.deepEqual(view.shell.calls("plugin:dialog|ask"), []);
    assert.equal(page.url(), url);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("asks before dropping unsaved text and before saving over a file changed meanwhile", async () => {
    const files = { "notes/a.md": "# A\n\nText", "notes/b.md": "# B\n\nOther" };
    const view = await mountPane(files, { "plugin:dialog|ask": { hold: true } });
    const { page, shell } = view;
    let asked = 0;
    const question = async (answer) => {
      const call = await shell.waitForCall("plugin:dialog|ask", ++asked);
      shell.release("plugin:dialog|ask", { value: answer });
      await shell.settled();
      return [call.args.title, call.args.yesButtonLabel, call.args.noButtonLabel];
    };
    const DISCARD = ["Unsaved changes", "Discard", "Cancel"];
    const OVERWRITE = ["File changed", "Overwrite", "Cancel"];

    await page.keyboard.press("Control+e");
    await page.waitForSelector("textarea:focus");
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" edited");
    // Escape leaves the text area of a changed edit and asks nothing: a
    // question would take the keys that follow it.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.tagName !== "TEXTAREA");
    await page.keyboard.press("Escape");
    assert.deepEqual(shell.calls("plugin:dialog|ask"), []);
    assert.equal(await page.inputValue("textarea"), "# A\n\nText edited", "Escape keeps the edit");
    await page.getByTestId("open-other").click();
    assert.deepEqual(await question(false), DISCARD);
    await button(page, "Cancel").click();
    assert.deepEqual(await question(false), DISCARD);
    assert.equal(await page.inputValue("textarea"), "# A\n\nText edited", "the edit is kept");
    assert.ok(!shell.calls("read_file").some((c) => c.args.filePath === "notes/b.md"));

    files["notes/a.md"] = "# A\n\nChanged by a sync";
    await page.focus("textarea");
    await page.keyboard.press("Control+s");
    assert.deepEqual(await question(false), OVERWRITE);
    assert.deepEqual(shell.calls("update_note"), []);
    assert.equal(await page.inputValue("textarea"), "# A\n\nText edited", "cancel keeps the edit open");
    await page.keyboard.press("Control+s");
    assert.deepEqual(await question(true), OVERWRITE);
    await page.locator("textarea").waitFor({ state: "detached" });
    assert.equal(files["notes/a.md"], "# A\n\nText edited");

    await page.keyboard.press("Control+e");
    await page.waitForSelector("textarea:focus");
    await page.keyboard.type("x");
    await page.getByTestId("open-other").click();
    assert.deepEqual(await question(true), DISCARD);
    await page.getByRole("heading", { name: "B", exact: true }).waitFor();
    assert.equal(await page.locator("textarea").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows the split preview while editing, flips it by shortcut outside the text area, follows the text", async () => {
    const long = ["# A", "", ...Array.from({ length: 2000 }, (_, i) => `Line ${i}\n`)].join("\n");
    const view = await mountPane({ "notes/a.md": long, "notes/b.md": "" });
    const { page } = view;
    const split = () => page.getAttribute(".plx-code-editor", "data-split");

    await page.keyboard.press("Control+e");
    await page.waitForSelector("textarea:focus");
    await page.keyboard.press("Control+\\");
    assert.equal(await split(), "false", "the shortcut does nothing inside the text area");
    // The preview draws its text in steps while the page is idle: here they
    // wait until the text area has moved and the preview has followed it, as
    // on a busy machine.
    await page.evaluate(() => {
      const held = [];
      const [request, cancel] = [window.requestIdleCallback, window.cancelIdleCallback];
      window.requestIdleCallback = (work) => held.push(work);
      window.cancelIdleCallback = (handle) => (held[handle - 1] = null);
      window.releaseIdleWork = () => {
        Object.assign(window, { requestIdleCallback: request, cancelIdleCallback: cancel });
        for (const work of held) work?.({ didTimeout: false, timeRemaining: () => 50 });
      };
    });
    await button(page, "Split preview").click();
    assert.equal(await split(), "true");
    await page.focus("textarea");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\n## Live heading");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.evaluate(() => window.releaseIdleWork());
    await page.locator(".plx-document-split-preview h2", { hasText: "Live heading" }).waitFor();
    // The preview's scroll position follows the text area's, and the other way round.
    const following = (wanted) =>
      page.waitForFunction((at) => {
        const position = (el) => el.scrollTop / Math.max(1, el.scrollHeight - el.clientHeight);
        const [text, preview] = [document.querySelector("textarea"), document.querySelector(".plx-document-split-preview")];
        return Math.abs(position(text) - at) < 0.05 && Math.abs(position(preview) - at) < 0.05;
      }, wanted);
    await following(1);
    await page.$eval(".plx-document-split-preview", (el) => el.scrollTo({ top: 0, behavior: "instant" }));
    await following(0);

    await page.locator(".plx-file-detail-title").click();
    await page.keyboard.press("Control+\\");
    await page.waitForSelector('.plx-code-editor[data-split="false"]');
    assert.equal(await page.locator("textarea").count(), 1, "still editing");
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("more menu", () => {
  const mountMenu = (props, commands = {}) =>
    components.mount({
      component: "src/components/document/FileMoreMenu.tsx",
      props: { relPath: "notes/a.md", exportContent: "# A", exportTitle: "a.md", active: true, ...props },
      commands: { resolve_sync_path: { value: ABSOLUTE }, ...commands },
    });
  const items = (page) => page.locator("[role=menuitem], .plx-export-pdf-button").allTextContents();

  it("opens on its shortcut, closes on Escape or a press outside, reveals and copies the path", async () => {
    const view = await mountMenu({}, {
      reveal_external_file_in_finder: { error: "No file manager" },
      "plugin:clipboard-manager|write_text": { value: null },
    });
    const { page, shell } = view;
    const menu = page.locator("[role=menu]");

    await page.keyboard.press("Control+.");
    assert.deepEqual(await items(page), ["Show in file manager", "Copy full path on this device", "Export PDF"]);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await page.keyboard.press("Control+.");
    await page.mouse.click(600, 400);
    await menu.waitFor({ state: "detached" });

    await button(page, "More").click();
    await page.getByText("Show in file manager").click();
    await page.getByText("Error: No file manager").waitFor();
    assert.equal(await menu.count(), 1, "a failed reveal leaves the menu open");
    shell.answer("reveal_external_file_in_finder", { value: null });
    await page.getByText("Show in file manager").click();
    await menu.waitFor({ state: "detached" });
    assert.deepEqual(shell.calls("reveal_external_file_in_finder").map((c) => c.args.filePath), [ABSOLUTE, ABSOLUTE]);

    await button(page, "More").click();
    await page.getByText("Copy full path on this device").click();
    await view.toastSeen("Path copied");
    await menu.waitFor({ state: "detached" });
    assert.deepEqual(shell.calls("plugin:clipboard-manager|write_text").map((c) => c.args), [{ text: ABSOLUTE }]);

    await view.setProps({ relPath: null });
    await button(page, "More").click();
    assert.deepEqual(await items(page), ["Export PDF"]);
    await view.setProps({ exportContent: " \n " });
    await button(page, "More").waitFor({ state: "detached" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("exports the whole document to print once its images are read, and falls back to the web view's print", async () => {
    const doc = ["# Doc", "", "![pic](img/a.png)", "", ...Array.from({ length: 700 }, (_, i) => `Paragraph ${i} of the text.\n`),
      "## The end"].join("\n");
    const view = await mountMenu(
      { relPath: "notes/doc.md", exportContent: doc, exportTitle: "Doc.md" },
      { read_file_base64: { hold: true }, print_current_window: { hold: true } },
    );
    const { page, shell } = view;
    const title = await page.title();

    await button(page, "More").click();
    await page.getByText("Export PDF").click();
    const read = await shell.waitForCall("read_file_base64");
    assert.equal(read.args.filePath, "notes/img/a.png");
    const printing = await page.evaluate(() => ({
      title: document.title,
      brand: document.querySelector("#penlore-print-root .penlore-print-brand")?.getAttribute("aria-label"),
      end: document.querySelector("#penlore-print-root h2")?.textContent,
    }));
    assert.deepEqual(printing, { title: "Doc", brand: "Generated by Penlore", end: "The end" });
    assert.deepEqual(shell.calls("print_current_window"), [], "printing waits for the images");
    // (The development build's strict mode may have read the image twice.)
    shell.answer("read_file_base64", { value: PNG });
    for (const _ of shell.calls("read_file_base64")) shell.release("read_file_base64", { value: PNG });
    await shell.waitForCall("print_current_window");
    assert.equal(await page.locator("#penlore-print-root").count(), 1);
    shell.release("print_current_window", { value: null });
    await page.locator("#penlore-print-root").waitFor({ state: "detached" });
    assert.equal(await page.title(), title);
    assert.equal(await page.locator("[role=menu]").count(), 0);

    shell.answer("print_current_window", { error: "no print operation" });
    await page.evaluate(() => {
      window.print = () => {
        window.printed = (window.printed ?? 0) + 1;
        window.dispatchEvent(new Event("afterprint"));
      };
    });
    await button(page, "More").click();
    await page.getByText("Export PDF").click();
    await page.waitForFunction(() => window.printed === 1);
    await page.locator("#penlore-print-root").waitFor({ state: "detached" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("favorite toggle", () => {
  it("toggles once per request, follows favorites-changed while shown and asks again when shown", async () => {
    const view = await components.mount({
      component: "src/components/document/FavoriteToggle.tsx",
      props: { relPath: "notes/a.md", title: "a", sourceType: "note", active: true },
      commands: { get_favorite_status: { value: false }, set_favorite: { hold: true } },
    });
    const { page, shell } = view;
    const star = page.locator("button.plx-detail-icon-button");
    const pressed = () => star.getAttribute("aria-pressed");

    await shell.waitForCall("get_favorite_status");
    assert.equal(await star.getAttribute("aria-label"), "Add favorite (Ctrl+Shift+S)");
    await star.click();
    await shell.waitForCall("set_favorite");
    await page.keyboard.press("Control+Shift+s");
    assert.equal(await star.isDisabled(), true, "busy while the request runs");
    assert.equal(shell.calls("set_favorite").length, 1, "a second toggle while busy does nothing");
    shell.release("set_favorite", { value: true });
    await page.getByText("Added to favorites").waitFor();
    assert.equal(await pressed(), "true");
    assert.deepEqual(shell.calls("set_favorite")[0].args, {
      relPath: "notes/a.md", absolutePath: null, title: "a", sourceType: "note", favorited: true,
    });

    shell.answer("get_favorite_status", { value: false });
    await shell.waitForListener("favorites-changed");
    const asked = shell.calls("get_favorite_status").length;
    await shell.emit("favorites-changed", null);
    await shell.waitForCall("get_favorite_status", asked + 1);
    await page.waitForSelector('button.plx-detail-icon-button[aria-pressed="false"]');

    // Shown again (another page may have changed it meanwhile), it asks.
    shell.answer("get_favorite_status", { value: true });
    await view.setProps({ active: false });
    const hiddenAsked = shell.calls("get_favorite_status").length;
    await view.setProps({ active: true });
    await shell.waitForCall("get_favorite_status", hiddenAsked + 1);
    await page.waitForSelector('button.plx-detail-icon-button[aria-pressed="true"]');

    await page.keyboard.press("Control+Shift+s");
    const second = await shell.waitForCall("set_favorite", 2);
    assert.equal(second.args.favorited, false);
    shell.release("set_favorite", { value: false });
    await page.getByText("Removed from favorites").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
