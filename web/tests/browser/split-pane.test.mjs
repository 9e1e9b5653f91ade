// The list/detail split pane in Chromium: the list side's width, stored,
// dragged for every mounted pane at once and collapsed, set on the list side
// itself (WebKit kept memory each time a pane with a custom property in its
// inline style was shown again).
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const mountPanes = (local = {}, viewport = { width: 1200, height: 700 }) =>
  mount({ component: "tests/browser/fixtures/TwoSplitPanes.tsx", viewport, local });

const listWidths = (page) =>
  page.$$eval(".plx-split-pane-left", (sides) => sides.map((side) => Math.round(side.getBoundingClientRect().width)));

// The list sides' widths once the panes have measured their room: a pane
// learns of a new window size from its resize observer, a frame or more
// after the size changed. Waits for `expected`, then gives the widths.
async function listWidthsOnceMeasured(page, expected) {
  await page
    .waitForFunction(
      (want) =>
        JSON.stringify([...document.querySelectorAll(".plx-split-pane-left")].map((side) => Math.round(side.getBoundingClientRect().width))) ===
        JSON.stringify(want),
      expected,
    )
    .catch(() => {});
  return listWidths(page);
}

// The panes and elements in them whose inline style declares a custom property.
const inlineCustomProperties = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".plx-split-pane, .plx-split-pane [style]")]
      .filter((element) => [...element.style].some((name) => name.startsWith("--")))
      .map((element) => `${element.className}: ${element.getAttribute("style")}`),
  );

async function dragHandle(page, pane, dx) {
  const box = await page.getByTestId(pane).locator(".plx-split-resizer").boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + 20;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y);
  await page.mouse.move(x + dx, y);
  await page.mouse.up();
}

describe("split pane", () => {
  it("starts every list side at the stored width, clamped, or the default, with no custom property inline", async () => {
    for (const [stored, width] of [[undefined, 320], ["400", 400], ["900", 560], ["100", 260], ["wide", 320]]) {
      const view = await mountPanes(stored === undefined ? {} : { "penlore-panel-desktop-split": stored });
      const { page } = view;
      await page.getByText("clipboard row 3").waitFor();
      assert.deepEqual(await listWidths(page), [width, width], `stored ${stored}`);
      assert.deepEqual(await inlineCustomProperties(page), [], `stored ${stored}`);
      assert.deepEqual(view.errors, []);
      await view.close();
    }
  });

  it("drags the list sides of all panes together within the bounds, stores the width, and collapses one to nothing and back", async () => {
    const view = await mountPanes();
    const { page } = view;
    await page.getByText("clipboard row 3").waitFor();
    for (const [pane, dx, width] of [["notes", 60, 380], ["clipboard", 400, 560], ["notes", -500, 260], ["clipboard", 40, 300]]) {
      await dragHandle(page, pane, dx);
      assert.deepEqual(await listWidths(page), [width, width], `${pane} dragged by ${dx}`);
      assert.equal(await page.evaluate(() => localStorage.getItem("penlore-panel-desktop-split")), String(width));
    }

    const notes = page.getByTestId("notes");
    await notes.getByRole("button", { name: "Collapse list" }).click();
    await notes.getByRole("button", { name: "Expand list" }).waitFor();
    assert.deepEqual(await listWidths(page), [0, 300], "only the collapsed pane's list side goes");
    await dragHandle(page, "notes", 100);
    assert.deepEqual(await listWidths(page), [0, 300], "a collapsed pane's handle does not drag");
    await notes.getByRole("button", { name: "Expand list" }).click();
    await notes.getByText("notes row 1").waitFor();
    assert.deepEqual(await listWidths(page), [300, 300]);
    assert.deepEqual(await inlineCustomProperties(page), []);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("gives way to the detail side in a narrow window, and a drag stops where the list side shows", async () => {
    // 732 px: the pages' room in a window 960 px wide beside the sidebar.
    const view = await mountPanes({ "penlore-panel-desktop-split": "560" }, { width: 732, height: 680 });
    const { page } = view;
    await page.getByText("clipboard row 3").waitFor();
    const detailWidths = () =>
      page.$$eval(".plx-split-pane-right", (sides) => sides.map((side) => Math.round(side.getBoundingClientRect().width)));
    assert.deepEqual(await listWidthsOnceMeasured(page, [328, 328]), [328, 328]);
    assert.deepEqual(await detailWidths(), [400, 400]);
    await dragHandle(page, "notes", 200);
    assert.deepEqual(await listWidths(page), [328, 328]);
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-panel-desktop-split")), "328");
    // Back from there at once, not from the width stored before.
    await dragHandle(page, "clipboard", -40);
    assert.deepEqual(await listWidths(page), [288, 288]);
    // A wider window shows the width as stored, up to the list side's own bound.
    await page.setViewportSize({ width: 1200, height: 680 });
    assert.deepEqual(await listWidthsOnceMeasured(page, [288, 288]), [288, 288]);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("penlore-panel-width-change", { detail: { key: "desktop-split", width: 560 } })));
    assert.deepEqual(await listWidthsOnceMeasured(page, [560, 560]), [560, 560]);
    await page.setViewportSize({ width: 732, height: 680 });
    assert.deepEqual(await listWidthsOnceMeasured(page, [328, 328]), [328, 328]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
