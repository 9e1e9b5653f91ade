// The AI pages in the real application: a captured conversation as message
// cards, a plan deleted from Penlore alone that the next import leaves out,
// and the AI configuration page reading the repository's copy of Claude
// Code's own instructions, each in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { reloadPage, screenshotThemes, startApp, until } from "./support.mjs";

const CLICK_TEXT = `
  const [selector, text] = arguments;
  const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
  if (!element) return false;
  element.click();
  return true;
`;

describe("AI pages", () => {
  let app;
  before(async () => {
    app = await startApp({ repository: true });
    const claude = join(app.home, ".claude");
    mkdirSync(claude, { recursive: true });
    writeFileSync(join(claude, "CLAUDE.md"), "# House rules\n\n- Small commits.\n- Tests first.\n");
  });
  after(async () => {
    await app?.stop();
  });

  it("shows a captured conversation as message cards, in both themes", async () => {
    const { driver, home } = app;
    const folder = join(home, ".penlore", "conversations", "2026-06");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "2026-06-07-parser.md"), [
      "---", "title: Fixing the parser", "date: 2026-06-07T10:15:00+08:00", "model: claude-sonnet", "messages: 2", "---", "",
      "### User (10:15:00)", "Why does the parser drop the last line?", "",
      "### Assistant (10:15:20)", "It stops at the final newline. Keep reading until **end of input**:", "",
      "```ts", "while (pos < text.length) readLine();", "```", "",
    ].join("\n"));
    const click = (selector, text) => until(`${selector} ${text}`, () => driver.execute(CLICK_TEXT, [selector, text]), 30000);
    await screenshotThemes(driver, "penlore-ai-records", {
      prepare: async () => {
        await click(".plx-sidebar-item", "AI Records");
        await click(".plx-file-list-title", "Fixing the parser");
      },
      ready: "return document.querySelectorAll('.plx-conversation-card').length === 2",
    });
    assert.deepEqual(await driver.execute("return [...document.querySelectorAll('.plx-conversation-role')].map((r) => r.textContent)"),
      ["User", "Assistant"]);
  });

  it("keeps a plan deleted from Penlore alone out of the next import", async () => {
    const { driver, home } = app;
    const source = join(home, ".claude", "plans");
    mkdirSync(source, { recursive: true });
    writeFileSync(join(source, "roadmap.md"), "# Roadmap\n\n1. Parser\n");
    const click = (selector, text) => until(`${selector} ${text}`, () => driver.execute(CLICK_TEXT, [selector, text]), 30000);
    const listed = () => driver.execute("return [...document.querySelectorAll('.plx-file-list-title')].map((t) => t.textContent)");
    const showPlans = async () => {
      await click(".plx-sidebar-item", "AI Records");
      await click(".plx-pane-tab-button", "Plans");
    };
    await showPlans();
    await until("the imported plan", async () => (await listed()).includes("Roadmap"));

    // What the page's delete does once the second question is answered No.
    const answer = await driver.call("delete_plan", { filePath: "plans/claude/roadmap.md", deleteSource: false });
    assert.ok(answer.ok, JSON.stringify(answer));
    writeFileSync(join(source, "cleanup.md"), "# Cleanup\n");
    // A new page imports again.
    await reloadPage(driver);
    await until("the page again", async () => (await driver.execute("return document.getElementById('root')?.dataset.appReady ?? null")) === "true");
    await showPlans();
    await until("the next import", async () => (await listed()).includes("Cleanup"));
    assert.ok(!(await listed()).includes("Roadmap"));
    assert.ok(existsSync(join(source, "roadmap.md")));
    assert.ok(!existsSync(join(home, ".penlore", "plans", "claude", "roadmap.md")));
  });

  it("reads Claude's instructions on the AI config page, in both themes", async () => {
    const { driver } = app;
    const click = (selector, text) => until(`${selector} ${text}`, () => driver.execute(CLICK_TEXT, [selector, text]));
    await screenshotThemes(driver, "penlore-ai-config", {
      prepare: async () => {
        await click(".plx-sidebar-item", "AI Config");
        await click(".plx-compact-tab-button", "Config");
        await click(".plx-file-list-title", "House rules");
      },
      ready: "return [...document.querySelectorAll('.plx-markdown-view h1')].some((h) => h.textContent === 'House rules')",
    });
  });
});
