// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "../test-support/render-hook";
import { useRerenderEvery, useRerenderWhile } from "./time";

let visibility: DocumentVisibilityState = "visible";
function setVisibility(next: DocumentVisibilityState): void {
  visibility = next;
  document.dispatchEvent(new Event("visibilitychange"));
}

beforeEach(() => {
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  // Only the intervals run on the test's clock: the hook's settling waits on real timeouts.
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("relative times moving on", () => {
  it.each([
    ["every 30 s by default", (renders: { n: number }) => (renders.n++, useRerenderEvery())],
    ["while a count is on screen", (renders: { n: number }) => (renders.n++, useRerenderWhile(true, 30_000))],
  ])("re-render %s only while the window is shown", async (_name, hook) => {
    const renders = { n: 0 };
    const view = await renderHook(() => hook(renders), undefined);
    // 30 s at a time: the ticks of one step would be rendered together.
    const steps = async (count: number) => {
      for (let i = 0; i < count; i++) await view.run(() => vi.advanceTimersByTime(30_000));
    };
    const start = renders.n;
    await steps(3);
    expect(renders.n - start).toBe(3);

    // Closed to the tray: no script runs for the times, however long.
    await view.run(() => setVisibility("hidden"));
    const hidden = renders.n;
    await steps(20);
    expect(renders.n).toBe(hidden);

    // Shown again: once at once, with the times of now, then every 30 s again.
    await view.run(() => setVisibility("visible"));
    expect(renders.n).toBe(hidden + 1);
    await steps(1);
    expect(renders.n).toBe(hidden + 2);
    await view.unmount();
  });

  it.each([
    ["a count that is not on screen", (renders: { n: number }) => (renders.n++, useRerenderWhile(false, 1_000))],
    ["a page that is not the current one", (renders: { n: number }) => (renders.n++, useRerenderEvery(false))],
  ])("%s does not tick", async (_name, hook) => {
    const renders = { n: 0 };
    const view = await renderHook(() => hook(renders), undefined);
    const start = renders.n;
    await view.run(() => vi.advanceTimersByTime(60_000));
    expect(renders.n).toBe(start);
    await view.unmount();
  });
});
