// Benchmark (not run by the test suite): a 700 KiB Markdown document with
// links and code rendered by the reader in Chromium. Prints the time to the
// first screen and the time of a re-render of the page around the reader (as
// the 30 s relative-time refresh does), which must not parse again.
//   node tests/browser/reader-render.bench.mjs
import { openReader, startReaderHarness } from "./reader/serve.mjs";

function document700k() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < 700 * 1024; i++) {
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
  return parts.join("\n");
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const harness = await startReaderHarness();
try {
  const { page } = await openReader(harness);
  const doc = document700k();
  const firstScreen = [];
  const rerender = [];
  for (let run = 0; run < 7; run++) {
    const ms = await page.evaluate(async (text) => {
      window.__renderReader("", undefined);
      const start = performance.now();
      window.__renderReader(text, "notes/manual/big.md");
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now() - start;
    }, doc);
    firstScreen.push(ms);
    rerender.push(await page.evaluate(() => window.__tick()));
  }
  console.log(`document: ${(doc.length / 1024).toFixed(0)} KiB`);
  console.log(`first screen (render + first frame), median of 7: ${median(firstScreen).toFixed(0)} ms ` +
    `(min ${Math.min(...firstScreen).toFixed(0)}, max ${Math.max(...firstScreen).toFixed(0)})`);
  console.log(`page re-render with the same text, median of 7: ${median(rerender).toFixed(1)} ms`);
} finally {
  await harness.close();
}
