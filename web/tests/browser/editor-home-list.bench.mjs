// Benchmark (not run by the test suite): a folder of 5,000 entries on the
// local directories page, on a production build of the component harness in
// Chromium with the mock shell. Prints the time from the click that enters
// the folder until its first rows are painted, from a jump to the end of the
// list until its last row is painted, and from an Arrow Down until the next
// row is marked and painted.
//   node tests/browser/editor-home-list.bench.mjs [runs] [entries]
import { buildHarness, launchBrowser, mountComponent } from "./support/browser.mjs";

const runs = Number(process.argv[2] ?? 7);
const count = Number(process.argv[3] ?? 5000);

const big = Array.from({ length: count }, (_, i) => {
  const name = i < 200 ? `folder-${String(i).padStart(4, "0")}` : `note-${String(i).padStart(4, "0")}.md`;
  return { name, rel_path: `big/${name}`, is_dir: i < 200 };
});
const ROOTS = {
  claude_path: "/home/u/.claude", claude_exists: true, cursor_path: "/home/u/.cursor", cursor_exists: false,
  codex_path: "/home/u/.codex", codex_exists: false, anonymous_path: "/home/u/drafts", anonymous_exists: true,
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figure = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`;

const [browser, harness] = await Promise.all([launchBrowser(), buildHarness()]);
try {
  const view = await mountComponent(browser, harness.base, {
    component: "src/pages/editor-home/EditorHomePage.tsx",
    props: { active: true, openTarget: null },
    viewport: { width: 1100, height: 720 },
    commands: {
      get_editor_data_roots: { value: ROOTS },
      list_editor_directory: ({ rel }) => ({ value: rel === "big" ? big : [{ name: "big", rel_path: "big", is_dir: true }] }),
      get_favorite_status: { value: false },
    },
  });
  const { page } = view;
  await page.locator(".plx-file-list-item").first().waitFor();
  const enter = [];
  const arrow = [];
  const end = [];
  const channel = [];
  for (let run = 0; run < runs; run++) {
    // The listing's answer crosses the mock shell's channel: the figure is an upper bound of the page's own work.
    channel.push(await page.evaluate(async () => {
      // The mock shell's round trip alone, with the same answer.
      const start = performance.now();
      await new Promise((resolve) => {
        const id = 900000 + Math.floor(Math.random() * 1000);
        const onAnswer = (e) => {
          if (JSON.parse(e.detail).id !== id) return;
          window.removeEventListener("penlore:response", onAnswer);
          resolve();
        };
        window.addEventListener("penlore:response", onAnswer);
        window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd: "list_editor_directory", args: { root: "claude", rel: "big" } }) }));
      });
      return performance.now() - start;
    }));
    enter.push(await page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const start = performance.now();
      document.querySelector(".plx-file-list-item").click();
      while (!document.querySelector(".plx-file-list-item")?.textContent.includes("folder-0000")) await frame();
      await frame();
      return performance.now() - start;
    }));
    end.push(await page.evaluate(async (last) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const body = document.querySelector(".plx-list-pane-body");
      const start = performance.now();
      body.scrollTop = body.scrollHeight;
      while (![...document.querySelectorAll(".plx-file-list-title")].some((e) => e.textContent === last)) await frame();
      await frame();
      const taken = performance.now() - start;
      body.scrollTop = 0;
      await frame();
      return taken;
    }, big.at(-1).name));
    arrow.push(await page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const marked = () => document.querySelector(".plx-file-list-item[data-active='true'] .plx-file-list-title")?.textContent;
      const before = marked();
      const start = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
      while (marked() === before) await frame();
      await frame();
      return performance.now() - start;
    }));
    await page.getByRole("button", { name: "Up", exact: true }).click();
    await page.locator(".plx-file-list-item").nth(1).waitFor({ state: "detached" });
  }
  console.log(`folder: ${count} entries, ${runs} runs, production build, Chromium`);
  console.log(`enter the folder until its first rows are painted: ${figure(enter)}`);
  console.log(`  of which the mock shell's round trip of the 5,000 entries alone: ${figure(channel)}`);
  console.log(`scroll to the end until the last row is painted: ${figure(end)}`);
  console.log(`Arrow Down until the next row is marked and painted: ${figure(arrow)}`);
  if (view.errors.length > 0) console.log("page errors:", view.errors);
  await view.close();
} finally {
  await browser.close();
  harness.close();
}
