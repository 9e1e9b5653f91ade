// The search page in Chromium with the mock shell: searching on Enter only,
// hits shown as returned, failures, what each type of document allows, and
// the state brought back by a reload.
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

const hit = (source_type, file_path, snippet = "") => ({ source_type, title: file_path.split("/").pop(), file_path, snippet, date: "2026-06-01T10:00:00+02:00" });
const HITS = [
  hit("note", "notes/manual/Plan.md", "the **plan** for the week"),
  hit("clip", "clips/2026-06-01/10-00-00-a.md", "copied **plan**"),
  hit("plan", "plans/claude/p.md"),
  hit("config", "claude-config/CLAUDE.md"),
];
const FILES = {
  "notes/manual/Plan.md": "# Plan\n\nthe plan",
  "clips/2026-06-01/10-00-00-a.md": "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\ncopied plan\n",
  "plans/claude/p.md": "# A plan",
  "claude-config/CLAUDE.md": "# Config",
};

function mountSearch(commands = {}, options = {}) {
  return mountComponent(browser, harness.base, {
    component: "src/pages/search/SearchPage.tsx#SearchPage",
    props: { active: true, focusTrigger: 0 },
    commands: {
      search_all: { value: HITS },
      read_file: ({ filePath }) => (filePath in FILES ? { value: FILES[filePath] } : { error: "No such file or directory" }),
      get_favorite_status: { value: false },
      ...commands,
    },
    ...options,
  });
}

const input = (view) => view.page.getByPlaceholder(/Search conversations, notes, clips/);
const toolbarButtons = (view) =>
  view.page.locator(".plx-file-detail-actions button").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label") ?? b.title));

describe("search page", () => {
  it("searches only on Enter with the trimmed query and shows snippets with the query's words marked", async () => {
    const view = await mountSearch();
    const field = input(view);
    await view.page.getByText("Full-text search across all your data").waitFor();
    await field.pressSequentially("  plan ");
    assert.equal(view.shell.calls("search_all").length, 0, "typing searches nothing");
    await field.press("Enter");
    await view.page.getByText("4 results").waitFor();
    assert.deepEqual(view.shell.calls("search_all").map((c) => c.args), [{ query: "plan", typeFilter: null, limit: 31 }]);
    const snippet = view.page.locator(".plx-search-card-snippet").first();
    assert.equal(await snippet.textContent(), "the plan for the week");
    assert.deepEqual(await snippet.locator("mark").allTextContents(), ["plan"]);

    await field.fill("   ");
    await field.press("Enter");
    assert.equal(view.shell.calls("search_all").length, 1, "a blank query sends nothing");
    await view.page.getByText("4 results").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("marks the query's words in a hit's title too, and shows a table near the top as its cells", async () => {
    const view = await mountSearch({
      search_all: {
        value: [
          { ...hit("note", "notes/manual/Laptop setup.md", "Bring the charger."), title: "Laptop setup" },
          hit("note", "notes/manual/Team sync.md", "Team sync\n\n| Owner | Task | Due |\n| Ada | Order the **Laptops** | Friday |..."),
        ],
      },
    });
    await input(view).fill("laptop");
    await input(view).press("Enter");
    await view.page.getByText("2 results").waitFor();
    const [found, table] = [view.page.locator(".plx-search-card").nth(0), view.page.locator(".plx-search-card").nth(1)];
    assert.deepEqual(await found.locator(".plx-search-card-title mark").allTextContents(), ["Laptop"]);
    assert.equal(await found.locator(".plx-search-card-title").textContent(), "Laptop setup");
    const snippet = table.locator(".plx-search-card-snippet");
    assert.equal(await snippet.textContent(), "Team sync\nOwner  Task  Due\nAda  Order the Laptops  Friday...");
    assert.deepEqual(await snippet.locator("mark").allTextContents(), ["Laptop"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  // Snippets as the index cuts them: from the line of the first match, a
  // field's line alone for a match only in the front matter, the body's
  // start for a document found by its title.
  it("shows the word a hit was found by, marked, within the lines a card shows", async () => {
    const lines = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i} of the note`).join("\n");
    const view = await mountSearch({
      search_all: {
        value: [
          hit("note", "notes/manual/Eight.md", `...line 8 has the **quokka** in it\n${lines(9, 20)}...`),
          hit("note", "notes/manual/Tagged.md", "tags: **quokka**"),
          { ...hit("note", "notes/manual/Quokka facts.md", `${lines(1, 12)}...`), title: "Quokka facts" },
        ],
      },
    });
    await input(view).fill("quokka");
    await input(view).press("Enter");
    await view.page.getByText("3 results").waitFor();
    const cards = await view.page.locator(".plx-search-card").evaluateAll((cards) =>
      cards.map((card) => {
        const shown = card.getBoundingClientRect();
        const visible = [...card.querySelectorAll("mark")].filter((mark) => {
          const box = mark.getBoundingClientRect();
          const clip = mark.closest(".plx-search-card-snippet, .plx-search-card-title")?.getBoundingClientRect() ?? shown;
          return box.width > 0 && box.top >= clip.top - 0.5 && box.bottom <= clip.bottom + 0.5 && box.right <= clip.right + 0.5;
        });
        return visible.map((mark) => mark.textContent.toLowerCase());
      }),
    );
    assert.deepEqual(cards, [["quokka"], ["quokka"], ["quokka"]]);
    assert.equal(await view.page.locator(".plx-search-card-snippet").nth(1).textContent(), "tags: quokka");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("says that more match than the 30 shown, and shows a passage as a few plain lines", async () => {
    const passage = [
      "# The **plan**",
      "- [ ] write the [design](https://x.org/d) `doc`",
      ...Array.from({ length: 12 }, (_, i) => `line ${i} of the **plan**`),
    ].join("\n");
    const many = Array.from({ length: 31 }, (_, i) => hit("clip", `clips/2026-06-01/${i}.md`, i === 0 ? passage : "a **plan**"));
    const view = await mountSearch({ search_all: { value: many } });
    await input(view).fill("plan");
    await input(view).press("Enter");
    await view.page.getByText("The newest 30 results; more match, refine the search to narrow them").waitFor();
    assert.equal(await view.page.locator(".plx-search-card").count(), 30);
    const first = await view.page.locator(".plx-search-card-snippet").first().evaluate((el) => ({
      text: el.textContent,
      clamp: getComputedStyle(el).webkitLineClamp,
      cut: el.scrollHeight > el.clientHeight,
    }));
    assert.ok(first.text.startsWith("The plan\nwrite the design doc\nline 0 of the plan"), first.text);
    assert.ok(!/chars:|---|\*\*|#|\[/.test(first.text), first.text);
    assert.deepEqual([first.clamp, first.cut], ["3", true]);

    // One ring around the focused field: the bar's, none of the input's own.
    await input(view).focus();
    const ring = await input(view).evaluate((el) => [getComputedStyle(el).boxShadow, getComputedStyle(el).outlineStyle]);
    assert.deepEqual(ring, ["none", "none"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("folds the toolbar's buttons into its More menu in a narrow window and shows the file name before its folder", async () => {
    const view = await mountSearch({ "plugin:clipboard-manager|write_text": { value: null } }, { viewport: { width: 340, height: 600 } });
    await input(view).fill("plan");
    await input(view).press("Enter");
    await view.page.locator(".plx-search-card", { hasText: "10-00-00-a.md" }).click();
    const bar = view.page.locator(".plx-file-detail-toolbar");
    await bar.and(view.page.locator("[data-folded='true']")).waitFor();
    const fit = await bar.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const name = el.querySelector(".plx-path-title-name").getBoundingClientRect();
      const folder = el.querySelector(".plx-path-title-folder").getBoundingClientRect();
      return {
        inside: [...el.querySelectorAll("button")].every((b) => b.getBoundingClientRect().right <= box.right + 0.5),
        nameFirst: name.left < folder.left,
        nameWhole: el.querySelector(".plx-path-title-name").scrollWidth <= name.width + 0.5,
      };
    });
    assert.deepEqual(fit, { inside: true, nameFirst: true, nameWhole: true });
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Delete|Copy|Refresh/.test(l)), []);
    await view.page.getByRole("button", { name: /^More/ }).click();
    assert.deepEqual((await view.page.getByRole("menuitem").allTextContents()).slice(0, 3), ["Refresh", "Delete", "Copy"]);
    await view.page.getByRole("menuitem", { name: "Copy", exact: true }).click();
    await view.page.getByRole("menuitem").first().waitFor({ state: "detached" });
    assert.deepEqual(view.shell.calls("plugin:clipboard-manager|write_text").map((c) => c.args.text), ["copied plan"]);

    await view.page.setViewportSize({ width: 1100, height: 720 });
    await bar.and(view.page.locator(":not([data-folded])")).waitFor();
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Delete|Copy/.test(l)).map((l) => l.split(" (")[0]), ["Delete", "Copy"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows a failed search as an error, never as no results", async () => {
    const view = await mountSearch({ search_all: { error: "Penlore not initialized" } });
    await input(view).fill("plan");
    await input(view).press("Enter");
    await view.page.getByText("Error: Penlore not initialized").waitFor();
    await view.shell.settled();
    assert.equal(await view.page.getByText(/No results for/).count(), 0);
    await view.page.getByText("Full-text search across all your data").waitFor();
    const stored = await view.page.evaluate(() => JSON.parse(sessionStorage.getItem("penlore-search-state")));
    assert.deepEqual([stored.results, stored.searched], [[], false]);

    view.shell.answer("search_all", { value: [] });
    await input(view).press("Enter");
    await view.page.getByText('No results for "plan"').waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("offers per type what the document allows, and asks twice before deleting a plan", async () => {
    const view = await mountSearch({
      "plugin:dialog|ask": () => ({ value: view.shell.calls("plugin:dialog|ask").length === 1 }),
      delete_plan: { value: { success: true, path: "", message: "Plan deleted" } },
    });
    await input(view).fill("plan");
    await input(view).press("Enter");
    const open = async (name) => {
      await view.page.locator(".plx-search-card", { hasText: name }).click();
      await view.page.locator(".plx-file-detail-title", { hasText: name }).waitFor();
    };
    const back = () => view.page.getByRole("button", { name: "Back" }).click();

    await open("Plan.md");
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Edit|Delete|Copy/.test(l)).map((l) => l.split(" (")[0]), ["Edit", "Delete"]);
    await back();
    await open("10-00-00-a.md");
    await view.page.getByText("copied plan").waitFor();
    assert.equal(await view.page.getByText("source: clipboard").count(), 0, "a clip shows its body only");
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Edit|Delete|Copy/.test(l)).map((l) => l.split(" (")[0]), ["Edit", "Delete", "Copy"]);
    await back();
    await open("CLAUDE.md");
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Edit|Delete|Copy/.test(l)), []);
    await back();

    await open("p.md");
    assert.deepEqual((await toolbarButtons(view)).filter((l) => /Edit|Delete|Copy/.test(l)).map((l) => l.split(" (")[0]), ["Delete"]);
    await view.page.getByRole("button", { name: /^Delete/ }).click();
    await view.toastSeen("Plan deleted");
    const asked = view.shell.calls("plugin:dialog|ask").map((c) => [c.args.message, c.args.title]);
    assert.deepEqual(asked, [
      ["Delete this plan from Penlore?", "Confirm"],
      ["Also delete the original plan in Claude/Cursor? Default is No.", "Delete original plan too"],
    ]);
    assert.deepEqual(view.shell.calls("delete_plan").map((c) => c.args), [{ filePath: "plans/claude/p.md", deleteSource: false }]);
    await view.page.getByText("3 results").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("goes back from an open hit to the hits by Escape or Backspace, the opened card focused again", async () => {
    const view = await mountSearch();
    await input(view).fill("plan");
    await input(view).press("Enter");
    const card = (name) => view.page.locator(".plx-search-card", { hasText: name });
    const title = (name) => view.page.locator(".plx-file-detail-title", { hasText: name });
    const focusedCard = () => view.page.evaluate(() => document.activeElement?.closest(".plx-search-card")?.dataset.path ?? null);

    await card("Plan.md").focus();
    await view.page.keyboard.press("Enter");
    await title("Plan.md").waitFor();
    await view.page.keyboard.press("Escape");
    await view.page.getByText("4 results").waitFor();
    assert.equal(await focusedCard(), "notes/manual/Plan.md");

    await view.page.keyboard.press("Tab");
    await view.page.keyboard.press("Enter");
    await title("10-00-00-a.md").waitFor();
    await view.page.keyboard.press("Backspace");
    await view.page.getByText("4 results").waitFor();
    assert.equal(await focusedCard(), "clips/2026-06-01/10-00-00-a.md");

    // While editing, Escape ends the edit and Backspace deletes in the text; the hit stays open.
    await card("Plan.md").click();
    await view.page.getByRole("button", { name: /^Edit/ }).click();
    const editor = view.page.locator(".plx-code-textarea");
    await editor.waitFor();
    await editor.press("End");
    await editor.press("x");
    await editor.press("Backspace");
    assert.equal(await editor.inputValue(), "# Plan\n\nthe plan");
    await editor.press("Escape");
    await editor.waitFor({ state: "detached" });
    assert.equal(await title("Plan.md").count(), 1, "still open");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("saves an edited clip under its old front matter", async () => {
    const view = await mountSearch({ update_note: { value: { success: true, path: "", message: "Note saved" } } });
    await input(view).fill("plan");
    await input(view).press("Enter");
    await view.page.locator(".plx-search-card", { hasText: "10-00-00-a.md" }).click();
    await view.page.getByRole("button", { name: /^Edit/ }).click();
    const editor = view.page.locator(".plx-code-textarea");
    assert.equal(await editor.inputValue(), "copied plan");
    await editor.fill("new body");
    await editor.press("Control+s");
    await view.shell.waitForCall("update_note");
    assert.deepEqual(view.shell.calls("update_note")[0].args, {
      filePath: "clips/2026-06-01/10-00-00-a.md",
      content: "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\nnew body\n",
    });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("comes back after a reload with its query, hits and the open document read again", async () => {
    const view = await mountSearch();
    await input(view).fill("plan");
    await input(view).press("Enter");
    await view.page.locator(".plx-search-card", { hasText: "Plan.md" }).click();
    await view.page.getByRole("heading", { name: "Plan" }).waitFor();
    const reads = view.shell.calls("read_file").length;

    await view.page.reload();
    await view.page.waitForSelector("#root[data-harness-ready='true']", { state: "attached" });
    await view.page.getByRole("heading", { name: "Plan" }).waitFor();
    assert.ok(view.shell.calls("read_file").length > reads, "the document is read again");
    await view.page.getByRole("button", { name: "Back" }).click();
    assert.equal(await input(view).inputValue(), "plan");
    await view.page.getByText("4 results").waitFor();
    assert.equal(view.shell.calls("search_all").length, 1, "the hits are not fetched again");

    // A document gone since: the search view shows.
    await view.page.locator(".plx-search-card", { hasText: "Plan.md" }).click();
    await view.page.getByRole("heading", { name: "Plan" }).waitFor();
    view.shell.answer("read_file", { error: "No such file or directory" });
    await view.page.reload();
    await view.page.waitForSelector("#root[data-harness-ready='true']", { state: "attached" });
    await view.page.getByText("4 results").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
