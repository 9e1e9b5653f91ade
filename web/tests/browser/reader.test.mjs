// The document reader in Chromium: what the renderer makes of a document,
// links, repository images and the find bar.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { openReader, startReaderHarness } from "./reader/serve.mjs";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const DOC = [
  "\uFEFF---",
  "title: T",
  "---",
  "# Intro",
  "",
  "Plain <b>tag</b> here.[^1]",
  "",
  "[bad](javascript:alert(1)) [web](https://example.org/x) [rel](other.md) [down](#Root) [none](#missing)",
  "",
  "![data](data:image/png;base64,AAAA) ![local](img/a.png)",
  "",
  ...Array.from({ length: 120 }, (_, i) => `Filler line ${i} with a needle${i === 90 ? "le" : ""}.\n`),
  "# Intro",
  "",
  "## Root",
  "",
  "[^1]: The footnote.",
].join("\n");

let harness;
let page;
let errors;
before(async () => {
  harness = await startReaderHarness();
  ({ page, errors } = await openReader(harness, { read_file_base64: PNG, "plugin:opener|open_url": null }));
});
after(async () => {
  await harness?.close();
});

// A fresh document and a fresh record of calls for each test.
async function show(filePath) {
  await page.evaluate(([doc, path]) => {
    window.__renderReader("", undefined);
    window.__shellCalls = [];
    window.__renderReader(doc, path);
  }, [DOC, filePath]);
}

describe("reader", () => {
  it("renders text, ids, filtered addresses and repository images", async () => {
    await show("notes/manual/doc.md");
    await page.waitForSelector('img[data-penlore-local-image-state="ready"]');
    const seen = await page.evaluate(() => ({
      text: document.querySelector(".markdown-body").textContent,
      ids: [...document.querySelectorAll("h1, h2")].map((h) => h.id),
      bad: document.querySelector('a[href=""]')?.textContent,
      dataImage: document.querySelector('img[alt="data"]').getAttribute("src"),
      local: document.querySelector('img[alt="local"]').getAttribute("src").slice(0, 22),
      calls: window.__shellCalls.filter((c) => c.cmd === "read_file_base64").map((c) => c.args.filePath),
      linkClass: document.querySelector("a").className,
    }));
    assert.ok(!seen.text.includes("title: T"), "front matter removed");
    assert.ok(seen.text.includes("Plain <b>tag</b> here."), "raw HTML as literal text");
    assert.deepEqual(seen.ids.slice(0, 3), ["intro", "intro-1", "root-1"]);
    assert.equal(seen.bad, "bad");
    assert.equal(seen.dataImage, null);
    assert.equal(seen.local, "data:image/png;base64,");
    assert.deepEqual(seen.calls, ["notes/manual/img/a.png"]);
    assert.equal(seen.linkClass, "plx-markdown-link");
    assert.deepEqual(errors, []);
  });

  it("scrolls to '#' targets and footnotes, hands web links to the opener once, never navigates", async () => {
    await show("notes/manual/doc.md");
    const url = page.url();
    const scroller = ".plx-detail-scroll";

    await page.click('a[href="#user-content-fn-1"]');
    await page.waitForFunction((s) => document.querySelector(s).scrollTop > 500, scroller);
    await page.$eval(scroller, (el) => el.scrollTo({ top: 0, behavior: "instant" }));
    await page.click("text=down");
    await page.waitForFunction((s) => document.querySelector(s).scrollTop > 500, scroller);
    for (const text of ["web", "rel", "bad", "none"]) await page.click(`text=${text}`);
    const calls = await page.evaluate(() => window.__shellCalls.filter((c) => c.cmd === "plugin:opener|open_url"));
    assert.deepEqual(calls, [{ cmd: "plugin:opener|open_url", args: { url: "https://example.org/x" } }]);
    assert.equal(page.url(), url);
  });

  it("opens the find bar on the find key and searches with Enter", async () => {
    await show(undefined);
    await page.click("h1");
    await page.keyboard.press("Control+f");
    await page.waitForSelector(".plx-find-input:focus");
    await page.keyboard.type("needlele");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => window.getSelection().toString()), "needlele");
    await page.keyboard.press("Escape");
    assert.equal(await page.$(".plx-find-bar"), null);
  });
});
