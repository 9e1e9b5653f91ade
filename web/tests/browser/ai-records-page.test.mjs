// The AI records page in Chromium with the mock shell: conversations as
// message cards, deleting with the neighbour opened, the arrow keys past the
// last loaded entry, and plans imported once with their delete questions.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const conversation = (i) => ({
  name: `chat-${i}.md`,
  path: `conversations/2026-06/chat-${i}.md`,
  source_type: "conversation",
  modified: "2026-06-01T10:00:00Z",
  size: 100,
  preview: "",
  modifiedTs: 100 - i,
  title: `Chat ${i}`,
  model: i === 0 ? "claude-x" : undefined,
  messages: i === 0 ? "2" : undefined,
});
const CONVERSATIONS = Array.from({ length: 12 }, (_, i) => conversation(i));
const TEXT = (path) =>
  `---\ntitle: ${path.replace(/^.*\/|\.md$/g, "")} title\ndate: 2026-06-07\nmodel: claude-x\nmessages: 2\n---\n\nIntro line\n\n### User (10:15:00)\nHow do I *parse* this?\n\n### Assistant\nLike **this**.`;

function pageOf(entries, { offset = 0, limit = 10 }) {
  return { value: { entries: entries.slice(offset, offset + limit), total: entries.length, offset, limit, has_more: offset + limit < entries.length } };
}

function mountRecords({ commands = {}, pending, viewport, local, locale, component = "AiRecordsWithPending" } = {}) {
  let conversations = [...CONVERSATIONS];
  const plans = [
    { name: "roadmap.md", path: "plans/claude/roadmap.md", source_type: "plan", modified: "2026-06-01T10:00:00Z", size: 1, preview: "", modifiedTs: 2 },
    { name: "cleanup.md", path: "plans/cursor/cleanup.md", source_type: "plan", modified: "2026-06-01T09:00:00Z", size: 1, preview: "", modifiedTs: 1 },
  ];
  return mount({
    viewport,
    local,
    locale,
    component: `tests/browser/fixtures/PendingPathPages.tsx#${component}`,
    props: { active: true, ...(pending ? { pending } : {}) },
    spies: ["onFocusSidebar"],
    commands: {
      list_files_page: (args) => pageOf(args.folder === "plans" ? plans : conversations, args),
      read_file: ({ filePath }) => ({ value: filePath.startsWith("plans/") ? `# Plan ${filePath}` : TEXT(filePath) }),
      get_favorite_status: { value: false },
      "plugin:dialog|ask": { value: true },
      delete_note: ({ filePath }) => {
        conversations = conversations.filter((c) => c.path !== filePath);
        return { value: { success: true, path: filePath, message: "Deleted" } };
      },
      sync_external_plans: { value: { copied: 0, duplicates_skipped: 0, duplicates_removed: 0 } },
      delete_plan: { value: { success: true, path: "", message: "Plan deleted" } },
      ...commands,
    },
  });
}

const openTitle = (page) => page.locator(".plx-file-detail-title").textContent();

describe("AI records page", () => {
  it("draws no badge over the detail's buttons in a 960 by 680 window with the list at its widest", async () => {
    // The page beside the 224-pixel sidebar, the list at its 560-pixel maximum.
    const view = await mountRecords({
      viewport: { width: 960 - 224, height: 680 },
      local: { "penlore-panel-desktop-split": "560" },
      commands: { read_file: { value: TEXT("conversations/2026-06/chat-0.md").replace("model: claude-x", "model: claude-sonnet").replace("messages: 2", "messages: 14") } },
    });
    const { page } = view;
    await page.getByText("Chat 0", { exact: true }).click();
    await page.locator(".plx-file-detail-badges .plx-badge").nth(1).waitFor();
    const overlaps = await page.locator(".plx-file-detail-toolbar").evaluate((bar) => {
      const row = bar.querySelector(".plx-file-detail-badges");
      const clip = getComputedStyle(row).overflowX !== "visible" ? row.getBoundingClientRect() : null;
      const buttons = [...bar.querySelectorAll("button")].filter((b) => b.getClientRects().length > 0).map((b) => b.getBoundingClientRect());
      return [...row.children].flatMap((badge) => {
        const r = badge.getBoundingClientRect();
        const right = clip ? Math.min(r.right, clip.right) : r.right;
        const left = clip ? Math.max(r.left, clip.left) : r.left;
        return buttons.filter((b) => left < b.right - 0.5 && right > b.left + 0.5 && r.top < b.bottom && r.bottom > b.top)
          .map(() => badge.textContent);
      });
    });
    assert.deepEqual(overlaps, [], "no badge shows over a button");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("wraps the reader's words whole in a 960 by 680 window with the list at its widest, breaking only a web address", async () => {
    const address = "https://example.org/docs/parsers/markdown/the-last-line-without-a-newline";
    const text = `---\ntitle: Reviews\n---\n\n# Reviews\n\n## Configuration\n\nAda prefers small pull requests.\n\n### User (10:15:00)\nWhy is the last line dropped? See ${address}\n\n### Assistant (10:15:20)\nIt stops at the **last newline**.`;
    for (const [locale, roles] of [["en", ["User", "Assistant"]], ["zh", ["用户", "助手"]]]) {
      // The list left at its 560-pixel maximum.
      const view = await mountRecords({
        locale,
        component: "AiRecordsBesideSidebar",
        viewport: { width: 960, height: 680 },
        local: { "penlore-panel-desktop-split": "560" },
        commands: { read_file: { value: text } },
      });
      const { page } = view;
      await page.locator(".plx-file-list-item").first().click();
      await page.locator(".plx-conversation-card").nth(1).waitFor();
      const seen = await page.locator(".plx-detail-scroll").evaluate((scroll) => {
        // Every run of non-blank text drawn on more than one line.
        const broken = [];
        const walker = document.createTreeWalker(scroll, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (const word of node.data.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, word.index);
            range.setEnd(node, word.index + word[0].length);
            const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
            if (lines.size > 1) broken.push(word[0]);
          }
        }
        return {
          width: Math.round(scroll.getBoundingClientRect().width),
          broken,
          roles: [...scroll.querySelectorAll(".plx-conversation-role")].map((r) => r.textContent),
          overflow: scroll.scrollWidth - scroll.clientWidth,
        };
      });
      // The list side gives way: the reader keeps its 400 pixels.
      assert.equal(seen.width, 400, "the reader as wide as in the window");
      assert.deepEqual(seen.roles, roles);
      assert.deepEqual(seen.broken, [address], locale);
      assert.equal(seen.overflow, 0, "nothing sticks out sideways");
      assert.deepEqual(view.errors, []);
      await view.close();
    }
  });

  it("shows a conversation as message cards and opens the neighbour after a delete", async () => {
    const view = await mountRecords();
    const { page, shell } = view;
    await page.getByText("Chat 0", { exact: true }).waitFor();
    assert.equal(await page.locator(".plx-file-list-item").first().getByText("2 msgs").count(), 1);
    await page.getByText("Chat 1", { exact: true }).click();
    await page.locator(".plx-conversation-card").first().waitFor();
    assert.deepEqual(await page.locator(".plx-conversation-role").allTextContents(), ["User", "Assistant"]);
    assert.deepEqual(await page.locator(".plx-conversation-time").allTextContents(), [`${new Date(2026, 5, 7).toLocaleDateString(undefined, { year: "numeric", month: "2-digit", day: "2-digit" })} 10:15:00`]);
    await page.locator(".plx-conversation-card em", { hasText: "parse" }).waitFor();
    await page.getByText("Intro line").waitFor();
    assert.equal(await openTitle(page), "chat-1 title");
    // The list has read both pages (its end came into view): position / loaded.
    await page.waitForFunction(() => [...document.querySelectorAll(".plx-badge")].some((b) => b.textContent === "2 / 12"));

    await page.getByRole("button", { name: /^Delete conversation/ }).click();
    await page.getByText("Deleted", { exact: true }).waitFor();
    assert.deepEqual(shell.calls("delete_note").map((c) => c.args.filePath), ["conversations/2026-06/chat-1.md"]);
    await page.waitForFunction(() => document.querySelector(".plx-file-detail-title")?.textContent === "chat-2 title");
    assert.equal(shell.calls("plugin:dialog|ask")[0].args.message, "Delete this conversation?");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("loads the next page past the last loaded entry with Arrow Down, and Left leaves for the sidebar", async () => {
    const view = await mountRecords();
    const { page, shell } = view;
    await page.getByText("Chat 9", { exact: true }).click();
    await page.waitForFunction(() => document.querySelector(".plx-file-detail-title")?.textContent === "chat-9 title");
    await page.locator("body").click({ position: { x: 1, y: 1 } });
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector(".plx-file-detail-title")?.textContent === "chat-10 title");
    assert.ok(shell.calls("list_files_page").some((c) => c.args.offset === 10));
    await page.keyboard.press("ArrowLeft");
    await page.getByText("Select a conversation to view").waitFor();
    await page.keyboard.press("ArrowLeft");
    assert.equal((await view.spyCalls("onFocusSidebar")).length, 1);
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => document.querySelector(".plx-file-detail-title")?.textContent === "chat-0 title");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("loads the next page once a list read again ends scrolled to its end, and tries a failing page twice, not for ever", async () => {
    const many = Array.from({ length: 40 }, (_, i) => conversation(i));
    const held = [];
    let hold = () => false;
    let fail = () => false;
    const view = await mountRecords({
      commands: {
        list_files_page: (args) => {
          if (fail(args)) return { error: "Folder unreadable" };
          const answer = pageOf(many, args);
          return hold(args) ? new Promise((resolve) => held.push(() => resolve(answer))) : answer;
        },
      },
    });
    const { page, shell } = view;
    const body = page.locator(".plx-list-pane-body", { has: page.locator(".plx-file-list-item") });
    const rowCount = () => page.locator(".plx-file-list-item").count();
    const reads = () => shell.calls("list_files_page").length;
    await page.getByText("Chat 9", { exact: true }).waitFor();
    await shell.waitForListener("files-changed");
    for (let shown = await rowCount(); shown < 20; shown = await rowCount()) {
      await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await page.waitForFunction((n) => document.querySelectorAll(".plx-file-list-item").length > n, shown);
    }
    await body.evaluate((el) => (el.scrollTop = 0));
    await shell.settled();

    // The list is read again from its first page; meanwhile the user scrolls to its end.
    hold = ({ offset }) => offset === 0;
    let before = reads();
    await shell.emit("files-changed", { folder: "conversations" });
    await shell.waitForCall("list_files_page", before + 1);
    await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await shell.settled();
    hold = () => false;
    held.shift()();
    assert.equal((await shell.waitForCall("list_files_page", before + 2)).args.offset, 10);
    await page.waitForFunction(() => document.querySelectorAll(".plx-file-list-item").length === 20);
    await shell.settled();
    assert.deepEqual(shell.calls("list_files_page").slice(before).map((c) => c.args.offset), [0, 10]);

    // A next page that fails: read when the end comes into view, once more when that load ends, then no more.
    await body.evaluate((el) => (el.scrollTop = 0));
    await shell.settled();
    fail = ({ offset }) => offset > 0;
    before = reads();
    await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await shell.waitForCall("list_files_page", before + 2);
    for (let i = 0; i < 3; i++) await shell.settled();
    assert.deepEqual(shell.calls("list_files_page").slice(before).map((c) => c.args.offset), [20, 20]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("clears the reader after deleting a conversation opened from elsewhere", async () => {
    const view = await mountRecords({ pending: "conversations/2025-01/old.md" });
    const { page } = view;
    await page.waitForFunction(() => document.querySelector(".plx-file-detail-title")?.textContent === "old title");
    await page.getByRole("button", { name: /^Delete conversation/ }).click();
    await page.getByText("Select a conversation to view").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows a long conversation's cards a window at a time, the next when its end comes into view", async () => {
    const long = Array.from({ length: 100 }, (_, i) => `### ${i % 2 ? "Assistant" : "User"}\nMessage ${i} ${"words ".repeat(250)}`).join("\n\n");
    const view = await mountRecords({ commands: { read_file: { value: `---\ntitle: Long\n---\n\n${long}` } } });
    const { page } = view;
    const cards = () => page.locator(".plx-conversation-card").count();
    await page.getByText("Chat 1", { exact: true }).click();
    // A first screen at once, the rest of the window while the page is idle.
    await page.waitForFunction(() => document.querySelectorAll(".plx-conversation-card").length === 30);
    assert.equal(await cards(), 30);
    await page.$eval(".plx-detail-scroll", (el) => el.scrollTo({ top: el.scrollHeight, behavior: "instant" }));
    await page.waitForFunction(() => document.querySelectorAll(".plx-conversation-card").length === 60);
    assert.equal(await page.locator(".plx-conversation-card").nth(59).textContent().then((t) => t.includes("Message 59")), true);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the title, both badges and the list's position badge readable in a 960-pixel window", async () => {
    const title = "Fixing the parser that drops the last line of every file it reads";
    const model = "claude-sonnet-4-20250514";
    // The page beside the 224-pixel sidebar of a 960-pixel window.
    const view = await mountRecords({
      viewport: { width: 960 - 224, height: 600 },
      commands: { read_file: { value: `---\ntitle: ${title}\nmodel: ${model}\nmessages: 2\n---\n\n### User\nHi` } },
    });
    const { page } = view;
    await page.getByText("Chat 1", { exact: true }).click();
    await page.locator(".plx-conversation-card").first().waitFor();
    const seen = await page.evaluate(() => {
      const bar = document.querySelector(".plx-file-detail-toolbar");
      const titleEl = bar.querySelector(".plx-file-detail-title");
      const badges = [...bar.querySelectorAll(".plx-badge")];
      const barBox = bar.getBoundingClientRect();
      const inside = (el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && box.left >= barBox.left && box.right <= barBox.right;
      };
      return {
        overflow: bar.scrollWidth - bar.clientWidth,
        titleWidth: titleEl.getBoundingClientRect().width,
        titleTip: titleEl.title,
        badgeTips: badges.map((b) => b.title),
        badgesShown: badges.map((b) => b.getBoundingClientRect().width >= 24 && inside(b)),
        buttonsInside: [...bar.querySelectorAll("button")].every(inside),
        listHeaderOverflow: document.querySelector(".plx-pane-tab-header").scrollWidth - document.querySelector(".plx-pane-tab-header").clientWidth,
      };
    });
    assert.equal(seen.overflow, 0);
    assert.ok(seen.titleWidth >= 80, `title ${seen.titleWidth} px wide`);
    assert.ok(seen.titleTip.includes(title), seen.titleTip);
    assert.ok(seen.titleTip.includes("Click to copy"), seen.titleTip);
    assert.deepEqual(seen.badgeTips, [model, "2 msgs"]);
    assert.deepEqual(seen.badgesShown, [true, true]);
    assert.ok(seen.buttonsInside);
    assert.equal(seen.listHeaderOverflow, 0, "the list header's position badge stays whole");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("imports plans once per page and deletes only the repository copy when the second question is declined", async () => {
    const view = await mountRecords({
      commands: { "plugin:dialog|ask": ({ message }) => ({ value: !message.startsWith("Also delete") }) },
    });
    const { page, shell } = view;
    await page.getByText("Chat 0", { exact: true }).waitFor();
    const tab = (name) => page.getByRole("tab", { name, exact: true }).first();
    await tab("Plans").click();
    await page.getByText("roadmap", { exact: true }).waitFor();
    await tab("Conversations").click();
    await tab("Plans").click();
    await shell.waitForCall("list_files_page", shell.calls("list_files_page").length);
    assert.equal(shell.calls("sync_external_plans").length, 1);

    await page.getByText("roadmap", { exact: true }).click();
    await page.getByRole("heading", { name: "Plan plans/claude/roadmap.md" }).waitFor();
    await page.getByRole("button", { name: /^Delete/ }).last().click();
    await view.toastSeen("Plan deleted");
    assert.deepEqual(shell.calls("delete_plan").map((c) => c.args), [{ filePath: "plans/claude/roadmap.md", deleteSource: false }]);
    assert.deepEqual(shell.calls("plugin:dialog|ask").map((c) => c.args.message), [
      "Delete this plan from Penlore?",
      "Also delete the original plan in Claude/Cursor? Default is No.",
    ]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
