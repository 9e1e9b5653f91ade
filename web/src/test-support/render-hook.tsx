// Runs a React hook in Node (in a test file whose environment is a DOM
// stand-in): the hook renders inside a probe component, its effects run, and
// `settle` lets the answers of the memory transport arrive before the test
// looks again.
import { act } from "react";
import { createRoot } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface RenderedHook<P, T> {
  /** The hook's value at its latest rendering. */
  readonly current: T;
  rerender: (props: P) => Promise<void>;
  /** Runs `work` (an action of the hook) and lets the updates and answers it starts settle. */
  run: (work: () => unknown) => Promise<void>;
  /** Lets pending answers and timers of `ms` milliseconds arrive. */
  settle: (ms?: number) => Promise<void>;
  unmount: () => Promise<void>;
}

export async function renderHook<P, T>(hook: (props: P) => T, props: P): Promise<RenderedHook<P, T>> {
  let latest: { value: T } | null = null;
  function Probe({ input }: { input: P }) {
    latest = { value: hook(input) };
    return null;
  }
  const root = createRoot(document.createElement("div"));
  const settle = (ms = 0) =>
    act(async () => {
      await new Promise((resolve) => setTimeout(resolve, ms));
    });
  await act(async () => root.render(<Probe input={props} />));
  await settle();
  return {
    get current() {
      return latest!.value;
    },
    rerender: async (next) => {
      await act(async () => root.render(<Probe input={next} />));
      await settle();
    },
    run: async (work) => {
      await act(async () => {
        await work();
      });
      await settle();
    },
    settle,
    unmount: () => act(async () => root.unmount()),
  };
}
