import { describe, expect, it, vi } from "vitest";
import { saveUnlessChanged } from "./save-document";

describe("saveUnlessChanged", () => {
  it.each([
    ["unchanged file: written without a question", "start", null, true, 0],
    ["changed file, overwrite: written", "newer", true, true, 1],
    ["changed file, cancel: not written", "newer", false, false, 1],
    ["unreadable file: the write reports", new Error("gone"), null, true, 0],
  ])("%s", async (_name, onDisk, answer, written, questions) => {
    const write = vi.fn(async () => "Note saved");
    const confirmOverwrite = vi.fn(async () => answer ?? false);
    const read = async () => {
      if (onDisk instanceof Error) throw onDisk;
      return onDisk as string;
    };
    const result = await saveUnlessChanged({ read, write, startContent: "start", confirmOverwrite });
    expect(result).toEqual(written ? { saved: true, result: "Note saved" } : { saved: false });
    expect(write).toHaveBeenCalledTimes(written ? 1 : 0);
    expect(confirmOverwrite).toHaveBeenCalledTimes(questions);
  });
});
