import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFolderDebouncer } from "./files-changed";

describe("createFolderDebouncer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gives one refresh 120 ms after the last of a burst", () => {
    const run = vi.fn();
    const debouncer = createFolderDebouncer({ folders: ["notes"], run });
    for (let i = 0; i < 10; i++) {
      debouncer.handle({ folder: i % 2 ? "notes/scratch" : "notes" });
      if (i < 9) vi.advanceTimersByTime(10);
    }
    vi.advanceTimersByTime(119);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["another folder", { folders: ["notes"] }, { folder: "clips" }, 0],
    ["a payload without a folder", { folders: ["notes"] }, {}, 0],
    ["an event the page ignores", { folders: ["clips"], shouldIgnore: () => true }, { folder: "clips" }, 0],
    ["any of several folders", { folders: ["notes", "plans"] }, { folder: "plans" }, 1],
  ])("%s", (_name, options, payload, runs) => {
    const run = vi.fn();
    createFolderDebouncer({ ...options, run }).handle(payload as { folder: string });
    vi.runAllTimers();
    expect(run).toHaveBeenCalledTimes(runs);
  });

  it("runs at once without a debounce", () => {
    const run = vi.fn();
    createFolderDebouncer({ folders: ["notes"], run, debounceMs: 0 }).handle({ folder: "notes" });
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("cancel drops the pending refresh", () => {
    const run = vi.fn();
    const debouncer = createFolderDebouncer({ folders: ["notes"], run });
    debouncer.handle({ folder: "notes" });
    debouncer.cancel();
    vi.runAllTimers();
    expect(run).not.toHaveBeenCalled();
  });
});
