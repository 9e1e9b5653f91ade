// What the large-document test and its benchmark share: the documents, and a
// probe in the page that measures how long its thread was busy at once.

/** A note of about `bytes` bytes: short numbered lines with no blank line between them (one long paragraph). */
export function largeNote(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = `line ${String(i).padStart(6, "0")} of a large note, with a few more words in it`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n");
}

/** A note holding a Markdown table of `rows` rows and 20 columns (and no heading: the list shows its file name). */
export function largeTable(rows) {
  const cells = (f) => `| ${Array.from({ length: 20 }, (_, c) => f(c)).join(" | ")} |`;
  const lines = ["A large table:", "", cells((c) => `Column ${c}`), `|${" --- |".repeat(20)}`];
  for (let r = 0; r < rows; r++) lines.push(cells((c) => `r${r}c${c}`));
  lines.push("", "The end of the table.");
  return lines.join("\n");
}

/**
 * Installs window.__penloreProbe: a timer every 10 ms notes the longest time
 * between two of its turns (the page's thread busy with other work), and,
 * where the web view reports long tasks, the longest of those; a mutation
 * observer notes the most table cells that came into the page at once (in
 * one commit of the reader: what its next layout has to place).
 * `report()` gives { longestGapMs, longTasks, longestTaskMs, mostCellsAtOnce } since `reset()`.
 */
export function installResponsivenessProbe(driver) {
  return driver.execute(`
    if (window.__penloreProbe) return true;
    const probe = { longestGapMs: 0, longestTaskMs: 0, longTasks: null, mostCellsAtOnce: 0 };
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      probe.longestGapMs = Math.max(probe.longestGapMs, now - last);
      last = now;
      setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
    if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes("longtask")) {
      probe.longTasks = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          probe.longTasks++;
          probe.longestTaskMs = Math.max(probe.longestTaskMs, entry.duration);
        }
      }).observe({ entryTypes: ["longtask"] });
    }
    new MutationObserver((records) => {
      let cells = 0;
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType !== Node.ELEMENT_NODE) continue;
          if (node.matches("td, th")) cells++;
          cells += node.getElementsByTagName("td").length + node.getElementsByTagName("th").length;
        }
      }
      probe.mostCellsAtOnce = Math.max(probe.mostCellsAtOnce, cells);
    }).observe(document.body, { childList: true, subtree: true });
    window.__penloreProbe = {
      reset() {
        probe.longestGapMs = 0;
        probe.longestTaskMs = 0;
        probe.mostCellsAtOnce = 0;
        if (probe.longTasks !== null) probe.longTasks = 0;
        last = performance.now();
      },
      report() { return { ...probe, longestGapMs: Math.round(probe.longestGapMs) }; },
    };
    return true;`);
}
