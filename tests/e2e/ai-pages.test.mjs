// The AI pages in the real application: the AI configuration page reading
// the repository's copy of Claude Code's own instructions, in both themes.
import { after, before, describe, it } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { screenshotThemes, startApp, until } from "./support.mjs";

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
