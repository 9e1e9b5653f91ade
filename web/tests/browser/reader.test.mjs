// The document reader in Chromium: what the renderer makes of a document,
// links, repository images and the find bar, on a document long enough to be
// shown part by part.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// The footnote, the second "Intro" and "Root" lie well past the first screen.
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
  ...Array.from({ length: 900 }, (_, i) => `Filler line ${i} with a needle${i === 880 ? "le" : ""}.\n`),
  "# Intro",
  "",
  "## Root",
  "",
  "[^1]: The footnote.",
].join("\n");

const components = componentHarness();

function mountReader(filePath) {
  return components.mount({
    component: "tests/browser/fixtures/ReaderPane.tsx",
    props: { content: DOC, filePath },
    commands: { read_file_base64: { value: PNG }, "plugin:opener|open_url": { value: null } },
  });
}

// Opens the find bar from a click on `from`, searches `query` with Enter, and gives the selection it left.
async function findWithBar(page, from, query) {
  await page.click(from);
  await page.keyboard.press("Control+f");
  await page.waitForSelector(".plx-find-input:focus");
  await page.keyboard.type(query);
  await page.keyboard.press("Enter");
  return page.evaluate(() => window.getSelection().toString());
}

describe("reader", () => {
  it("renders text, ids across parts, filtered addresses and repository images", async () => {
    const view = await mountReader("notes/manual/doc.md");
    const { page } = view;
    await page.waitForSelector('img[data-penlore-local-image-state="ready"]');
    await page.waitForSelector("#user-content-fn-1", { state: "attached" });
    const seen = await page.evaluate(() => ({
      text: document.querySelector(".markdown-body").textContent,
      ids: [...document.querySelectorAll("h1, h2")].map((h) => h.id),
      bad: document.querySelector('a[href=""]')?.textContent,
      dataImage: document.querySelector('img[alt="data"]').getAttribute("src"),
      local: document.querySelector('img[alt="local"]').getAttribute("src").slice(0, 22),
      linkClass: document.querySelector("a").className,
    }));
    assert.ok(!seen.text.includes("title: T"), "front matter removed");
    assert.ok(seen.text.includes("Plain <b>tag</b> here."), "raw HTML as literal text");
    assert.deepEqual(seen.ids, ["intro", "intro-1", "root-1", "footnote-label"]);
    assert.equal(seen.bad, "bad");
    assert.equal(seen.dataImage, null);
    assert.equal(seen.local, "data:image/png;base64,");
    // (The development build's strict mode runs the read's effect twice.)
    const read = new Set(view.shell.calls("read_file_base64").map((c) => c.args.filePath));
    assert.deepEqual([...read], ["notes/manual/img/a.png"]);
    assert.equal(seen.linkClass, "plx-markdown-link");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("scrolls to '#' targets and footnotes, hands web links to the opener once, never navigates", async () => {
    const view = await mountReader("notes/manual/doc.md");
    const { page } = view;
    const url = page.url();
    const scroller = ".plx-detail-scroll";
    // At once: the footnote may not be rendered yet; following the link renders it.
    await page.click('a[href="#user-content-fn-1"]');
    await page.waitForFunction((s) => document.querySelector(s).scrollTop > 5000, scroller);
    await page.$eval(scroller, (el) => el.scrollTo({ top: 0, behavior: "instant" }));
    await page.click("text=down");
    await page.waitForFunction((s) => document.querySelector(s).scrollTop > 5000, scroller);
    for (const text of ["web", "rel", "bad", "none"]) await page.click(`text=${text}`);
    assert.deepEqual(view.shell.calls("plugin:opener|open_url").map((c) => c.args), [{ url: "https://example.org/x" }]);
    assert.equal(page.url(), url);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("draws a long document from the parsing thread in windows, and follows a link to a part not yet drawn", async () => {
    // About 400 KiB: past the page's own parsing, under the plain-text size,
    // and several windows long, so that what the page draws while the test
    // looks (the rest of the first window comes in steps while the page is
    // idle) is never all of it.
    const sections = Array.from({ length: 6000 }, (_, i) => `## Part ${i}\n\nText of part ${i}, with a [link](#part-5999).\n`);
    const view = await components.mount({
      component: "tests/browser/fixtures/ReaderPane.tsx",
      props: { content: "# Short", filePath: "notes/manual/long.md" },
    });
    const { page } = view;
    // How far the page asks the parsing thread to go, from the first ask on.
    await page.evaluate(() => {
      window.wanted = 0;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (Number.isFinite(message?.wanted)) window.wanted = Math.max(window.wanted, message.wanted);
        return post.call(this, message, ...rest);
      };
    });
    await view.setProps({ content: `# Long\n\n${sections.join("\n")}\n| a | b |\n|---|---|\n| 1 | 2 |\n` });
    await page.waitForSelector("#part-10");
    // The whole first window drawn (64 KiB: about a thousand parts), with the
    // next one asked for ahead of it, and no further while the view stays at the top.
    await page.waitForSelector("#part-1000", { state: "attached" });
    assert.equal(await page.evaluate(() => window.wanted), 2 * 64 * 1024);
    const parser = await page.getAttribute(".plx-markdown-more", "data-penlore-parser");
    const drawn = await page.$$eval("h2", (hs) => hs.length);
    assert.equal(parser, "thread");
    assert.ok(drawn < sections.length, `a window of the document, not all of it (${drawn} parts drawn)`);
    // The end of the drawn part brought into view draws the next window.
    await page.$eval(".plx-detail-scroll", (el) => el.scrollTo({ top: el.scrollHeight, behavior: "instant" }));
    await page.waitForFunction((n) => document.querySelectorAll("h2").length > n, drawn);
    await page.$eval(".plx-detail-scroll", (el) => el.scrollTo({ top: 0, behavior: "instant" }));
    await page.click("text=link >> nth=0");
    await page.waitForSelector("#part-5999");
    // Scrolled to it: the target in view (at the top, or as near as the end of the document lets it).
    await page.waitForFunction(() => {
      const target = document.getElementById("part-5999").getBoundingClientRect();
      return target.top >= -5 && target.bottom <= window.innerHeight;
    });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("draws a long table in chunks under one header, aligned, every row reachable, selected and found in order", async () => {
    // Past the page's own parsing, several chunks long, within the first window.
    const rows = 1500;
    const lines = ["| Name | Centred | Amount |", "|:--|:-:|--:|"];
    for (let i = 0; i < rows; i++) lines.push(`| r${i} | centre ${i % 7 === 0 ? "a longer text" : ""} ${i} | ${i * 7} |`);
    const view = await components.mount({
      component: "tests/browser/fixtures/ReaderPane.tsx",
      props: { content: `Before the table.\n\n${lines.join("\n")}\n\nAfter the table.`, filePath: "notes/manual/table.md" },
    });
    const { page } = view;
    const scroller = ".plx-detail-scroll";
    await page.waitForSelector("text=r0");
    // Scrolled to the end until the last row and the text after the table are drawn.
    await page.waitForFunction(
      ([s, last]) => {
        const el = document.querySelector(s);
        el.scrollTop = el.scrollHeight;
        return document.body.textContent.includes(last) && document.body.textContent.includes("After the table.");
      },
      [scroller, `r${rows - 1}`],
      { polling: 100 },
    );
    const seen = await page.evaluate(() => ({
      tables: document.querySelectorAll(".markdown-body table").length,
      header: [...document.querySelectorAll(".markdown-body thead th")].map((th) => th.textContent),
      names: [...document.querySelectorAll(".markdown-body tbody tr")].map((tr) => tr.cells[0].textContent),
    }));
    assert.ok(seen.tables > 3, `drawn in chunks (${seen.tables} tables)`);
    assert.deepEqual(seen.header, ["Name", "Centred", "Amount"]);
    assert.deepEqual(seen.names, Array.from({ length: rows }, (_, i) => `r${i}`));

    // A row of every chunk in view has the header's columns and alignment.
    const chunks = await page.$$eval(".markdown-body table", (tables) => tables.length);
    for (let k = 1; k < chunks; k++) {
      const placed = await page.evaluate(([k, s]) => {
        const table = document.querySelectorAll(".markdown-body table")[k];
        const row = table.tBodies[0].rows[table.tBodies[0].rows.length - 1];
        row.scrollIntoView({ block: "center" });
        const box = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.right)]; };
        return {
          head: [...document.querySelectorAll(".markdown-body thead th")].map(box),
          row: [...row.cells].map(box),
          align: [...row.cells].map((c) => getComputedStyle(c).textAlign),
          inView: row.getBoundingClientRect().top < document.querySelector(s).clientHeight,
        };
      }, [k, scroller]);
      assert.ok(placed.inView);
      placed.row.forEach(([left, right], c) => {
        assert.ok(Math.abs(left - placed.head[c][0]) <= 1 && Math.abs(right - placed.head[c][1]) <= 1,
          `chunk ${k}, column ${c}: ${[left, right]} under ${placed.head[c]}`);
      });
      assert.deepEqual(placed.align, ["left", "center", "right"]);
    }

    // A selection across two chunks copies their rows in order.
    const copied = await page.evaluate(() => {
      const [head, chunk] = document.querySelectorAll(".markdown-body table");
      const [from, second] = [head.tBodies[0], chunk.tBodies[0]];
      const start = from.rows[from.rows.length - 1].cells[0];
      const end = second.rows[0].cells[2];
      start.scrollIntoView();
      window.getSelection().setBaseAndExtent(start, 0, end, end.childNodes.length);
      return { text: window.getSelection().toString(), first: start.textContent, last: second.rows[0].cells[0].textContent };
    });
    const names = copied.text.split(/\s+/).filter((w) => /^r\d+$/.test(w));
    assert.deepEqual(names, [copied.first, copied.last]);
    assert.equal(Number(copied.last.slice(1)), Number(copied.first.slice(1)) + 1);

    // The find bar finds a row far down the table.
    await page.$eval(scroller, (el) => el.scrollTo({ top: 0, behavior: "instant" }));
    assert.equal(await findWithBar(page, "text=Before the table.", "r1421"), "r1421");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows a document above 2 MB as plain text with a line saying so, and a newer text replaces it", async () => {
    const line = "plain <b>line</b> # not a heading\n";
    const view = await components.mount({
      component: "tests/browser/fixtures/ReaderPane.tsx",
      props: { content: `---\ntitle: big\n---\n${line.repeat(Math.ceil((2 * 1024 * 1024) / line.length) + 1)}` },
      locale: "zh",
    });
    const { page } = view;
    await page.waitForSelector(".plx-plain-text");
    const seen = await page.evaluate(() => ({
      notice: document.querySelector(".plx-plain-text-notice").textContent,
      headings: document.querySelectorAll("h1, b").length,
      first: document.querySelector(".plx-plain-text").textContent.slice(0, 43),
      drawn: document.querySelector(".markdown-body").textContent.length,
    }));
    assert.equal(seen.notice, "此文档大于 2 MB，以纯文本显示。");
    assert.equal(seen.headings, 0);
    assert.equal(seen.first, line + "plain <b>");
    assert.ok(seen.drawn < 512 * 1024, `a window of the text (${seen.drawn} characters)`);
    await view.setProps({ content: "# Now short" });
    await page.waitForSelector("h1:has-text('Now short')");
    assert.equal(await page.$(".plx-plain-text"), null);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens the find bar on the find key and searches the whole document with Enter", async () => {
    const view = await mountReader(undefined);
    const { page } = view;
    assert.equal(await findWithBar(page, "h1", "needlele"), "needlele");
    await page.keyboard.press("Escape");
    assert.equal(await page.$(".plx-find-bar"), null);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
  it("shows nothing in place of a repository image while it is read, never the address as written", async () => {
    const view = await components.mount({
      component: "tests/browser/fixtures/ReaderPane.tsx",
      props: { content: "![the map](20261215-map.png)", filePath: "imports/trip.md" },
      commands: { read_file_base64: { hold: true } },
    });
    const { page, shell } = view;
    await page.waitForSelector('img[data-penlore-local-image-state="loading"]', { state: "attached" });
    await shell.settled();
    // An address the web view cannot load is a broken picture (and a request for it).
    const loading = await page.evaluate(() =>
      [...document.querySelectorAll(".markdown-body img")].map((img) => ({ src: img.getAttribute("src"), alt: img.alt })),
    );
    assert.deepEqual(loading, [{ src: null, alt: "" }]);
    // (The development build's strict mode runs the read's effect twice.)
    for (const _ of shell.calls("read_file_base64")) shell.release("read_file_base64", { value: PNG });
    const ready = await page.waitForSelector('img[data-penlore-local-image-state="ready"]');
    assert.equal((await ready.getAttribute("src")).slice(0, 22), "data:image/png;base64,");
    assert.equal(await ready.getAttribute("alt"), "the map");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("draws a task's box in place of its bullet, and an image that cannot be read as its text", async () => {
    const view = await components.mount({
      component: "tests/browser/fixtures/ReaderPane.tsx",
      props: { content: "- [ ] open\n- [x] done\n- plain\n\n![the chart](img/missing.png) ![](img/gone.png)", filePath: "notes/manual/doc.md" },
      commands: { read_file_base64: { error: "No such file or directory" } },
    });
    const { page } = view;
    await page.locator(".plx-markdown-image-missing").nth(1).waitFor();
    const seen = await page.evaluate(() => ({
      bullets: [...document.querySelectorAll(".markdown-body li")].map((li) => getComputedStyle(li).listStyleType),
      boxes: document.querySelectorAll(".markdown-body li input[type='checkbox']").length,
      missing: [...document.querySelectorAll(".plx-markdown-image-missing")].map((el) => [el.textContent, el.dataset.penloreLocalImageState]),
      images: document.querySelectorAll(".markdown-body img").length,
    }));
    assert.deepEqual(seen, {
      bullets: ["none", "none", "disc"],
      boxes: 2,
      missing: [["the chart", "error"], ["gone.png", "error"]],
      images: 0,
    });
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
