// Background work of the page, done between frames.

const FALLBACK_SLICE_MS = 12;

/**
 * Runs `work` once the window is idle (at the latest after half a second);
 * `timeLeft()` tells how many milliseconds it may still use. Returns a
 * function that cancels it. Where the web view has no idle callbacks, the work
 * runs after a frame's time with a fixed slice.
 */
export function whenIdle(work: (timeLeft: () => number) => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback((deadline) => work(() => deadline.timeRemaining()), { timeout: 500 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(() => {
    const end = performance.now() + FALLBACK_SLICE_MS;
    work(() => end - performance.now());
  }, 16);
  return () => window.clearTimeout(handle);
}
