// The built pages (web/dist) in Debian's Chromium with the mock shell: start-up,
// the design tokens of both themes, the narrow-window rules and the bundled font.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, serveDist } from "./support/browser.mjs";
import { REPOSITORY_STATUS } from "./support/records.mjs";

let server;
let browser;

before(async () => {
  [server, browser] = await Promise.all([serveDist(), launchBrowser()]);
});

after(async () => {
  await browser?.close();
  server?.close();
});

describe("index.html", () => {
  it("boots, calls app_ready and shows the application's name", async () => {
    const { page, shell, errors, close } = await openPage(browser, `${server.base}/index.html?v=1.0.112`);
    await page.waitForSelector("#root[data-app-ready='true']");
    assert.equal(await page.textContent(".plx-sidebar-title"), "Penlore");
    assert.equal(shell.calls("app_ready").length, 1);
    assert.deepEqual(errors, []);
    await close();
  });
});

describe("quick-paste.html", () => {
  it("boots without errors and only listens for its events", async () => {
    const { page, shell, errors, close } = await openPage(browser, `${server.base}/quick-paste.html?v=1.0.112`, {
      label: "quick-paste",
    });
    await page.waitForSelector(".plx-quick-paste-page", { state: "attached" });
    assert.deepEqual(
      shell.calls().filter((c) => c.cmd !== "plugin:event|listen"),
      [],
    );
    assert.deepEqual(errors, []);
    await close();
  });
});

describe("the list pages at 960 by 680", () => {
  it("keep every page title and tab label whole, with the list side at its default and at its least", async () => {
    const conversation = (n) => ({
      name: `Conversation ${n}`, path: `conversations/2026-06/c${n}.md`, source_type: "conversation", modified: "2026-06-01T10:00:00+00:00",
      size: 10, preview: "", modifiedTs: 0, title: `Conversation ${n}`, model: "claude-sonnet", messages: "2",
    });
    const commands = {
      get_status: { value: REPOSITORY_STATUS },
      list_files_page: ({ folder }) => {
        const entries = folder === "conversations" ? [1, 2, 3].map(conversation) : [];
        return { value: { entries, total: entries.length, offset: 0, limit: 50, has_more: false } };
      },
      get_clipboard_status: { value: { watching: false, clips_count: 0, clips_dir: "" } },
      list_favorites: { value: [] },
      list_external_files: { value: [] },
    };
    const pages = ["ai-records", "notes", "clipboard", "favorites", "imports", "claude-config", "external-files"];
    for (const split of [null, "260"]) {
      const { page, close } = await openPage(browser, `${server.base}/index.html`, {
        commands,
        viewport: { width: 960, height: 680 },
        local: split ? { "penlore-panel-desktop-split": split } : {},
      });
      await page.waitForSelector("#root[data-app-ready='true']");
      for (const id of pages) {
        await page.click(`.plx-sidebar-item[data-page-id='${id}']`);
        const mount = `.plx-app-page-mount[data-page-id='${id}'][data-active='true']`;
        await page.waitForSelector(`${mount} :is(.plx-pane-header, .plx-pane-tab-header)`);
        // The conversations' position among them ("1 / 3") stands in the header too.
        if (id === "ai-records") await page.locator(`${mount} .plx-file-list-item`).first().click();
        const cut = await page.locator(`${mount} :is(.plx-pane-header-title, .plx-pane-tab-label)`).evaluateAll((labels) =>
          labels.filter((l) => l.getClientRects().length > 0 && l.scrollWidth > l.clientWidth).map((l) => `${l.textContent} ${l.scrollWidth}/${l.clientWidth}`));
        const width = await page.locator(`${mount} .plx-split-pane-left`).evaluateAll((sides) =>
          sides.map((e) => Math.round(e.getBoundingClientRect().width)).find((w) => w > 0));
        assert.deepEqual(cut, [], `${id}, list side ${width} px`);
      }
      await close();
    }
  });
});

// Each token as the colour it paints, read from a probe element, under the
// data-theme of the document element (none, or "light").
function paintedTokens(page, theme, tokens) {
  return page.evaluate(
    ([theme, tokens]) => {
      const root = document.documentElement;
      if (theme === null) root.removeAttribute("data-theme");
      else root.dataset.theme = theme;
      const probe = document.body.appendChild(document.createElement("div"));
      const painted = Object.fromEntries(
        tokens.map((token) => {
          probe.style.backgroundColor = `var(${token})`;
          return [token, getComputedStyle(probe).backgroundColor];
        }),
      );
      probe.remove();
      return { ...painted, colorScheme: getComputedStyle(root).colorScheme, body: getComputedStyle(document.body).backgroundColor };
    },
    [theme, tokens],
  );
}

describe("design tokens", () => {
  it("are dark without data-theme and switch to light under data-theme light", async () => {
    const { page, close } = await openPage(browser, `${server.base}/index.html`);
    await page.waitForSelector("#root[data-app-ready='true']");
    const tokens = ["--plx-color-bg-canvas", "--plx-color-text-primary", "--plx-color-brand", "--accent", "--plx-category-teal"];
    const dark = await paintedTokens(page, null, [...tokens, "--plx-color-bg-selected"]);
    const light = await paintedTokens(page, "light", [...tokens, "--plx-color-bg-selected"]);
    assert.deepEqual(
      tokens.map((t) => [t, dark[t], light[t]]),
      [
        ["--plx-color-bg-canvas", "rgb(21, 23, 19)", "rgb(244, 246, 243)"],
        ["--plx-color-text-primary", "rgb(244, 243, 238)", "rgb(32, 37, 31)"],
        ["--plx-color-brand", "rgb(91, 140, 255)", "rgb(47, 111, 228)"],
        ["--accent", "rgb(91, 140, 255)", "rgb(47, 111, 228)"],
        ["--plx-category-teal", "rgb(72, 200, 176)", "rgb(15, 139, 124)"],
      ],
    );
    assert.deepEqual([dark.colorScheme, light.colorScheme], ["dark", "light"]);
    assert.deepEqual([dark.body, light.body], ["rgb(21, 23, 19)", "rgb(244, 246, 243)"]);
    // The selected tint is the brand mixed over the surface, not either of them.
    for (const [set, surface] of [[dark, "rgb(32, 36, 31)"], [light, "rgb(255, 255, 255)"]]) {
      assert.notEqual(set["--plx-color-bg-selected"], set["--plx-color-brand"]);
      assert.notEqual(set["--plx-color-bg-selected"], surface);
    }
    await close();
  });

  it("give a primary button's text and the sync button's \"Syncing…\" 4.5:1, and the GitHub mark 3:1, against what they sit on, in both themes", async () => {
    const { page, close } = await openPage(browser, `${server.base}/index.html`);
    await page.waitForSelector("#root[data-app-ready='true']");
    const measured = {};
    for (const theme of [null, "light"]) {
      measured[theme ?? "dark"] = await page.evaluate((theme) => {
        const root = document.documentElement;
        if (theme === null) root.removeAttribute("data-theme");
        else root.dataset.theme = theme;
        const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
        const luminance = (text) => {
          const [r, g, b] = rgb(text).map((c) => {
            const v = c / 255;
            return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const contrast = (a, b) => {
          const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
          return (hi + 0.05) / (lo + 0.05);
        };
        const button = document.body.appendChild(document.createElement("button"));
        button.className = "plx-button-primary";
        const probe = document.body.appendChild(document.createElement("div"));
        probe.style.backgroundColor = "var(--plx-provider-github)";
        const surface = document.body.appendChild(document.createElement("div"));
        surface.style.backgroundColor = "var(--plx-color-bg-surface)";
        const style = getComputedStyle(button);
        // Every colour of the band stands under some of the text.
        const sync = document.body.appendChild(document.createElement("button"));
        sync.className = "plx-sidebar-sync";
        sync.dataset.status = "syncing";
        const syncStyle = getComputedStyle(sync);
        const stops = syncStyle.backgroundImage.match(/rgba?\([^)]*\)/g) ?? [];
        const result = {
          button: Math.round(contrast(style.color, style.backgroundColor) * 100) / 100,
          github: Math.round(contrast(getComputedStyle(probe).backgroundColor, getComputedStyle(surface).backgroundColor) * 100) / 100,
          syncing: stops.length === 0 ? 0 : Math.round(Math.min(...stops.map((stop) => contrast(syncStyle.color, stop))) * 100) / 100,
        };
        sync.remove();
        button.remove();
        probe.remove();
        surface.remove();
        return result;
      }, theme);
    }
    for (const [theme, { button, github, syncing }] of Object.entries(measured)) {
      assert.ok(button >= 4.5, `${theme} primary button ${button}:1`);
      assert.ok(syncing >= 4.5, `${theme} "Syncing…" over the band's palest ${syncing}:1`);
      assert.ok(github >= 3, `${theme} GitHub mark ${github}:1`);
    }
    await close();
  });

  it("hide scroll bars and enlarge documents in a window 740 px wide", async () => {
    const measure = async (width) => {
      const { page, close } = await openPage(browser, `${server.base}/index.html`, { viewport: { width, height: 600 } });
      await page.waitForSelector("#root[data-app-ready='true']");
      const result = await page.evaluate(() => {
        const scroller = document.body.appendChild(document.createElement("div"));
        scroller.style.cssText = "width:200px;height:100px;overflow-y:scroll";
        scroller.innerHTML = '<div style="height:400px"></div>';
        const doc = document.body.appendChild(document.createElement("div"));
        doc.className = "markdown-body";
        return {
          scrollbar: scroller.offsetWidth - scroller.clientWidth,
          documentText: getComputedStyle(doc).fontSize,
          segoe: getComputedStyle(document.body).fontFamily.includes("Segoe UI"),
        };
      });
      await close();
      return result;
    };
    assert.deepEqual(await measure(1100), { scrollbar: 6, documentText: "13px", segoe: true });
    assert.deepEqual(await measure(740), { scrollbar: 0, documentText: "15px", segoe: false });
  });
});

describe("the monospace font", () => {
  it("loads in every weight from the program's own files, with the network shut", async () => {
    const { page, errors, close } = await openPage(browser, `${server.base}/index.html`);
    await page.waitForSelector("#root[data-app-ready='true']");
    const loaded = await page.evaluate(async () => {
      const weights = [400, 500, 600, 700];
      const faces = await Promise.all(weights.map((w) => document.fonts.load(`${w} 16px "JetBrains Mono"`, "const x = 1;")));
      return faces.map((list) => list.map((f) => `${f.family} ${f.weight} ${f.status}`).join());
    });
    assert.deepEqual(loaded, [
      "JetBrains Mono 400 loaded",
      "JetBrains Mono 500 loaded",
      "JetBrains Mono 600 loaded",
      "JetBrains Mono 700 loaded",
    ]);
    assert.deepEqual(errors, []);
    await close();
  });
});
