// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "../test-support/render-hook";
import { useRelativeTime, useRerenderEvery, useRerenderWhile } from "./time";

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

describe("a relative time moving on by itself", () => {
  it("renders anew only when its text reads otherwise, and not while its window is hidden", async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: Date.UTC(2026, 5, 7, 12, 0, 0) });
    const texts: string[] = [];
    function Probe({ text }: { text: string }) {
      texts.push(useRelativeTime(text));
      return null;
    }
    const root = createRoot(document.createElement("div"));
    const at = new Date(Date.now() - (2 * 60 + 10) * 60_000).toISOString();
    await act(async () => root.render(<Probe text={at} />));
    expect(texts.at(-1)).toBe("2 hr ago");
    const first = texts.length;

    // Not every 30 s: nothing reads otherwise for 50 minutes.
    await act(async () => vi.advanceTimersByTime(49 * 60_000));
    expect(texts.length).toBe(first);
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(texts.slice(first)).toEqual(["3 hr ago"]);

    // Closed to the tray: no script runs for it, however long.
    await act(async () => setVisibility("hidden"));
    const hidden = texts.length;
    await act(async () => vi.advanceTimersByTime(3 * 86_400_000));
    expect(texts.length).toBe(hidden);

    // Shown again: once at once, with the time of then.
    await act(async () => setVisibility("visible"));
    expect(texts.slice(hidden)).toEqual(["3 days ago"]);
    await act(async () => root.unmount());
  });
});
