// Benchmark (not run by the test suite): a 700 KiB Markdown document with
// links and code shown by the reader, on a production build of the component
// harness in Chromium. Prints the time to the first screen, the time until
// the whole document is in the page, and the time of a re-render of the page
// around the reader (the 30 s relative-time refresh), which must not parse
// the document again.
//   node tests/browser/reader-render.bench.mjs [runs]
import { buildHarness, launchBrowser, mountComponent } from "./support/browser.mjs";

function document700k() {
  const parts = [];
  let size = 0;
  let i = 0;
  for (; size < 700 * 1024; i++) {
    const section = [
      `## Section ${i}`,
      "",
      `Some text with a [link](https://example.org/${i}), an [anchor](#section-${i}) and \`inline code\` in it.`,
      "A second line of the paragraph, with **bold** and _emphasis_.",
      "",
      "```ts",
      `function step${i}(value: number): number {`,
      "  return value * 2 + 1;",
      "}",
      "```",
      "",
      `- item one of ${i}`,
      "- item two with a https://example.com/auto link",
      "",
    ].join("\n");
    parts.push(section);
    size += section.length;
  }
  return { text: parts.join("\n"), lastId: `section-${i - 1}` };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figure = (xs, digits = 0) =>
  `median ${median(xs).toFixed(digits)} ms (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`;

const runs = Number(process.argv[2] ?? 7);
const [browser, harness] = await Promise.all([launchBrowser(), buildHarness()]);
try {
  const view = await mountComponent(browser, harness.base, {
    component: "tests/browser/fixtures/ReaderBench.tsx#ReaderBench",
    viewport: { width: 1100, height: 720 },
  });
  const { text, lastId } = document700k();
  const firstScreen = [];
  const whole = [];
  const rerender = [];
  for (let run = 0; run < runs; run++) {
    const [first, all] = await view.page.evaluate(async ([content, last]) => {
      window.__renderReader("", undefined);
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      await frame();
      const start = performance.now();
      window.__renderReader(content, "notes/manual/big.md");
      await frame();
      const first = performance.now() - start;
      while (!document.getElementById(last)) await frame();
      return [first, performance.now() - start];
    }, [text, lastId]);
    firstScreen.push(first);
    whole.push(all);
    rerender.push(await view.page.evaluate(() => window.__tick()));
  }
  console.log(`document: ${(text.length / 1024).toFixed(0)} KiB, ${runs} runs, production build, Chromium`);
  console.log(`first screen (render + first frame): ${figure(firstScreen)}`);
  console.log(`whole document in the page: ${figure(whole)}`);
  console.log(`page re-render with the same text: ${figure(rerender, 1)}`);
  if (view.errors.length > 0) console.log("page errors:", view.errors);
  await view.close();
} finally {
  await browser.close();
  harness.close();
}
