// Large documents in the real web view: a 5 MB note (shown as plain text)
// and a note holding a 5,000-row table (parsed on the reader's worker thread)
// open on the notes page while the page keeps answering; a newer selection
// replaces an older one that is still loading; the sidebar and scrolling
// stay usable. Speeds are the benchmark's (bench/large_documents.mjs): here
// only behaviour, with bounds far above what a working page needs, and the
// conditions that keep the table's steps short on any machine: every commit
// brings a bounded number of cells, into a chunk of the table that has the
// header's column widths.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CLICK_CONTAINING, startApp, until } from "./support.mjs";
import { installResponsivenessProbe, largeNote, largeTable } from "./large-documents.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;
const detail = `${mount("notes")} .plx-detail-scroll`;
// A frozen page answered no script call for minutes; a working one answers
// at once. The bound only has to tell the two apart on a machine loaded many
// times over, where a working page was seen to take 10 s for one call.
const ANSWER_BOUND_MS = 30_000;
// A drawing step weighs at most 16 KB, a table cell 24 characters of it:
// about 680 cells. (Before, the first screen of the 20-column table brought
// 1,400 cells at once and every later step 1,900; their style and layout held
// the page's thread for 400 ms on a quiet machine.)
const MOST_CELLS_AT_ONCE = 700;

describe("large documents in the real application", () => {
  let app;
  let driver;
  let slowest = 0;

  // A trivial script call, timed from here: how long the page took to answer.
  const answers = async () => {
    const start = Date.now();
    const answer = await driver.execute("return 1").catch((error) => {
      throw new Error(`the page did not answer (the program ${existsSync(`/proc/${app.pid}`) ? "runs" : "ended"}): ${error.message}`);
    });
    assert.equal(answer, 1);
    slowest = Math.max(slowest, Date.now() - start);
  };
  // Waits for `probe`, calling into the page between the probes: every call must be answered.
  const whileAnswering = (what, probe) =>
    until(what, async () => {
      await answers();
      return probe();
    }, 120000, 20);
  const showPage = async (id) => {
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await whileAnswering(`the ${id} page`, () =>
      driver.execute(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };
  const clickRow = (text) => whileAnswering(`the row ${text}`, () =>
    driver.execute(CLICK_CONTAINING, [`${mount("notes")} .plx-file-list-item`, text]));
  const detailText = () => driver.execute(`return document.querySelector("${detail}")?.textContent ?? ""`);

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    const manual = join(app.home, ".penlore", "notes", "manual");
    mkdirSync(manual, { recursive: true });
    writeFileSync(join(manual, "big-note.md"), largeNote(5 * 1024 * 1024));
    writeFileSync(join(manual, "big-table.md"), largeTable(5000));
    writeFileSync(join(manual, "small.md"), "# Small\n\nsmall note marker\n");
    await until("the notes page", () =>
      driver.execute(`return document.querySelector(".plx-sidebar-item[data-page-id='notes']") !== null`));
    await showPage("notes");
    await whileAnswering("the Docs tab", () =>
      driver.execute(CLICK_CONTAINING, [`${mount("notes")} .plx-pane-tab-button`, "Docs"]));
    await whileAnswering("the three notes", async () =>
      (await driver.execute(`return document.querySelectorAll("${mount("notes")} .plx-file-list-item").length`)) === 3);
    await installResponsivenessProbe(driver);
  });

  after(async () => {
    if (driver) console.log("# slowest answer to a script call:", slowest, "ms; probe:",
      JSON.stringify(await driver.execute("return window.__penloreProbe?.report() ?? null").catch(() => null)));
    await app?.stop();
  });

  it("shows a 5 MB note as plain text in windows, with a line saying so, while the page answers", async () => {
    await clickRow("big-note");
    await whileAnswering("the note's first lines", async () => (await detailText()).includes("line 000010 "));
    assert.match(await detailText(), /larger than 2 MB: it is shown as plain text/);
    // Drawn in windows: far less than the note is in the page.
    assert.ok((await detailText()).length < 1024 * 1024);
    // Scrolling to the end of what is drawn draws the next window.
    const before = (await detailText()).length;
    await whileAnswering("the next window", async () => {
      await driver.execute(`const s = document.querySelector("${detail}"); s.scrollTop = s.scrollHeight;`);
      return (await detailText()).length > before;
    });
    assert.ok(slowest < ANSWER_BOUND_MS, `a script call took ${slowest} ms`);
  });

  it("opens the 5,000-row table on the parsing thread in steps, and a newer selection replaces it", async () => {
    await clickRow("big-table");
    // Straight on to the small note while the table may still be loading, then back.
    await clickRow("Small");
    await whileAnswering("the small note", async () => (await detailText()).includes("small note marker"));
    await clickRow("big-table");
    await whileAnswering("the table's first rows", () =>
      driver.execute(`return document.querySelectorAll("${detail} tbody tr").length > 10`));
    const state = await driver.execute(`return {
      text: document.querySelector("${detail}").textContent.includes("small note marker"),
      heads: document.querySelectorAll("${detail} thead").length,
      rows: document.querySelectorAll("${detail} tbody tr").length,
      parser: document.querySelector("${detail} .plx-markdown-more")?.dataset.penloreParser ?? null,
    }`);
    assert.equal(state.text, false, "the older selection is gone");
    assert.equal(state.heads, 1, "one header however many parts");
    assert.ok(state.rows < 5000, `the table is drawn in windows (${state.rows} rows)`);
    assert.equal(state.parser, "thread", "parsed on the reader's worker thread");

    // Scrolling draws further rows; the sidebar answers meanwhile.
    await whileAnswering("more rows", async () => {
      await driver.execute(`const s = document.querySelector("${detail}"); s.scrollTop = s.scrollHeight;`);
      return (await driver.execute(`return document.querySelectorAll("${detail} tbody tr").length`)) > state.rows;
    });
    // Every chunk drawn below the first one has the header's columns, as
    // this web view lays them out: the last row, scrolled into view.
    await whileAnswering("a second chunk", async () => {
      await driver.execute(`const s = document.querySelector("${detail}"); s.scrollTop = s.scrollHeight;`);
      return (await driver.execute(`return document.querySelectorAll("${detail} table").length`)) > 1;
    });
    const placed = await driver.execute(`
      const rows = document.querySelectorAll("${detail} tbody tr");
      const last = rows[rows.length - 1];
      last.scrollIntoView({ block: "center" });
      const box = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.right)]; };
      return { head: [...document.querySelectorAll("${detail} thead th")].map(box), row: [...last.cells].map(box) };`);
    assert.equal(placed.row.length, 20);
    placed.row.forEach(([left, right], c) => {
      assert.ok(Math.abs(left - placed.head[c][0]) <= 1 && Math.abs(right - placed.head[c][1]) <= 1,
        `column ${c} of the last row: ${[left, right]} under the header's ${placed.head[c]}`);
    });
    await showPage("search");
    await showPage("notes");
    assert.ok(slowest < ANSWER_BOUND_MS, `a script call took ${slowest} ms`);
    const probe = await driver.execute("return window.__penloreProbe.report()");
    assert.ok(probe.longestGapMs < ANSWER_BOUND_MS, `the page's thread was busy for ${probe.longestGapMs} ms at once`);
    assert.ok(probe.mostCellsAtOnce > 0, "the probe saw the table's cells come in");
    assert.ok(probe.mostCellsAtOnce <= MOST_CELLS_AT_ONCE, `${probe.mostCellsAtOnce} table cells came into the page at once`);
  });
});
