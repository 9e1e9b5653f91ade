// Benchmark (not run by the test suite): a captured conversation of 1,000
// messages (about 700 KiB) opened on the AI records page, on a production
// build of the component harness in Chromium with the mock shell. Prints the
// time from the click on its row to the first frame with message cards, the
// longest task of the main thread while it opens and while every card is
// scrolled into the page, and the time of a re-render of the page with
// nothing changed (the 30 s relative-time refresh).
//   node tests/browser/conversation-render.bench.mjs [runs]
import { buildHarness, launchBrowser, mountComponent } from "./support/browser.mjs";

const MESSAGES = 1000;

function conversation() {
  const lines = ["---", "title: A long session", "date: 2026-06-07T10:15:00+08:00", "model: claude-sonnet", `messages: ${MESSAGES}`, "---", ""];
  for (let i = 0; i < MESSAGES; i++) {
    const s = String(i % 60).padStart(2, "0");
    if (i % 2 === 0) {
      lines.push(
        `### User (10:${s}:00)`,
        `Why does step ${i} of the [parser](https://example.org/${i}) drop the *last* line? I ran it on a file that ends`,
        "without a newline and the output had one line less than the input; with a newline at the end it was right.",
        "Here is what I call: `parse(readFileSync(path, \"utf8\"))`, on Linux, with the default options.",
        "",
      );
    } else {
      lines.push(
        `### Assistant (10:${s}:20)`,
        `It stops at the final newline. Keep reading until **end of input**, as in step ${i}:`,
        "",
        "```ts",
        `function step${i}(text: string): string[] {`,
        "  const lines: string[] = [];",
        "  let pos = 0;",
        "  while (pos < text.length) lines.push(readLine(text, pos));",
        "  return lines;",
        "}",
        "```",
        "",
        "- read the rest of the buffer before the end",
        `- keep the last line even without a newline (see #${i})`,
        "- test a text that ends with and without one",
        "",
        "A second paragraph that explains why the loop's condition, not the newline, decides where the input ends; it",
        "holds a few sentences so that the message is as long as the answers of a real session tend to be.",
        "",
        "| Input | Lines before | Lines after |",
        "|---|---|---|",
        "| `a\\nb` | 1 | 2 |",
        "| `a\\nb\\n` | 2 | 2 |",
        "",
        "> Note: the same fault shows in the tokenizer, which shares the loop; fix both in one change.",
        "",
        "The change itself is small: move the check for the end of the text into the loop's condition, let `readLine`",
        "return the rest of the buffer when it finds no newline, and add the two cases of the table to the tests so",
        "that the fault cannot come back unnoticed when someone rewrites the loop later on.",
        "",
      );
    }
  }
  return lines.join("\n");
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figure = (xs, digits = 0) =>
  `median ${median(xs).toFixed(digits)} ms (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`;

const runs = Number(process.argv[2] ?? 5);
const text = conversation();
const entry = {
  name: "big.md", path: "conversations/2026-06/big.md", source_type: "conversation", modified: "2026-06-07T10:15:00Z",
  size: text.length, preview: "", modifiedTs: 1, title: "A long session", model: "claude-sonnet", messages: String(MESSAGES),
};
const [browser, harness] = await Promise.all([launchBrowser(), buildHarness()]);
try {
  const firstCards = [];
  const openTask = [];
  const scrollTask = [];
  const rerender = [];
  let cards = 0;
  let firstCount = 0;
  for (let run = 0; run < runs; run++) {
    const view = await mountComponent(browser, harness.base, {
      component: "tests/browser/fixtures/ConversationBench.tsx#ConversationBench",
      viewport: { width: 1280, height: 800 },
      commands: {
        list_files_page: { value: { entries: [entry], total: 1, offset: 0, limit: 10, has_more: false } },
        get_favorite_status: { value: false },
      },
    });
    const { page } = view;
    await page.locator(".plx-file-list-item").first().waitFor();
    // The text is answered inside the page, through the bridge's own events
    // (JSON both ways, as the shell's bridge does), not across the test's
    // connection to the browser, whose cost the application does not have.
    await page.evaluate((content) => {
      const shell = window.__penloreShell;
      window.__penloreShell = (cmd, args) => (cmd === "read_file" ? Promise.resolve({ ok: true, value: content }) : shell(cmd, args));
    }, text);
    const opened = await page.evaluate(async () => {
      const tasks = [];
      new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      await frame();
      const start = performance.now();
      document.querySelector(".plx-file-list-item").click();
      while (!document.querySelector(".plx-conversation-card")) await frame();
      const first = performance.now() - start;
      const firstCount = document.querySelectorAll(".plx-conversation-card").length;
      // Let the opening settle (idle work, the next frames), then scroll every card in.
      for (let i = 0; i < 10; i++) await frame();
      const openLongest = Math.max(0, ...tasks);
      tasks.length = 0;
      let scroller = document.querySelector(".plx-conversation");
      while (scroller && scroller.scrollHeight <= scroller.clientHeight) scroller = scroller.parentElement;
      scroller ??= document.scrollingElement;
      let count = 0;
      for (let still = 0; still < 20; ) {
        scroller.scrollTop = scroller.scrollHeight;
        await frame();
        const now = document.querySelectorAll(".plx-conversation-card").length;
        still = now === count ? still + 1 : 0;
        count = now;
      }
      return { first, firstCount, openLongest, scrollLongest: Math.max(0, ...tasks), count };
    });
    firstCards.push(opened.first);
    openTask.push(opened.openLongest);
    scrollTask.push(opened.scrollLongest);
    cards = opened.count;
    firstCount = opened.firstCount;
    rerender.push(await page.evaluate(() => window.__tick()));
    if (view.errors.length > 0) console.log("page errors:", view.errors);
    await view.close();
  }
  console.log(`conversation: ${MESSAGES} messages, ${(text.length / 1024).toFixed(0)} KiB, ${runs} runs, production build, Chromium`);
  console.log(`first cards (click to the first frame with cards, ${firstCount} of them): ${figure(firstCards)}`);
  console.log(`longest task while opening: ${figure(openTask)}`);
  console.log(`longest task while scrolling every card in (${cards} cards): ${figure(scrollTask)}`);
  console.log(`page re-render with nothing changed: ${figure(rerender, 1)}`);
} finally {
  await browser.close();
  harness.close();
}
