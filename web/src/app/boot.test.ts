import { describe, expect, it } from "vitest";
import { setTransport } from "../bridge";
import { MemoryTransport } from "../bridge/memory-transport";
import { announceReady } from "./boot";

describe("announceReady", () => {
  it.each([
    ["returns the queued paths", () => ["/tmp/a.md"], ["/tmp/a.md"]],
    ["counts a failure as no paths", () => { throw "boom"; }, []],
  ])("%s", async (_name, appReady, expected) => {
    setTransport(new MemoryTransport("main", { app_ready: appReady }));
    const root = { dataset: {} as Record<string, string> } as unknown as HTMLElement;
    await expect(announceReady(root)).resolves.toEqual(expected);
    expect(root.dataset.appReady).toBe("true");
  });
});
