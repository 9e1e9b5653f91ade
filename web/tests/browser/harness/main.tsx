// Mounts one component, named by the test, inside the window's providers, on
// the Vite dev server: component tests need no production build. The test
// sets window.__harness before the page loads (support/harness.mjs).
import { useEffect, useState, type ComponentType } from "react";
import { flushSync } from "react-dom";
import { mountWindow } from "../../../src/app/providers";
import { followThemeOnDocument } from "../../../src/stores";

interface HarnessRequest {
  module: string;
  exportName: string;
  props: Record<string, unknown>;
  spies: string[];
}

interface SpyCall {
  name: string;
  args: unknown[];
}

declare global {
  interface Window {
    __harness: HarnessRequest;
    __harnessSpyCalls: SpyCall[];
    __harnessSetProps: (patch: Record<string, unknown>) => void;
  }
}

const modules = import.meta.glob(["/src/**/*.tsx", "/tests/browser/fixtures/**/*.tsx"]);

function Harness({ component: Component, initialProps }: { component: ComponentType<Record<string, unknown>>; initialProps: Record<string, unknown> }) {
  const [props, setProps] = useState(initialProps);
  useEffect(() => {
    // Rendered before the test's call returns, so that what it reads next is
    // the new render's page and not the old one's.
    window.__harnessSetProps = (patch) => flushSync(() => setProps((current) => ({ ...current, ...patch })));
    document.getElementById("root")!.dataset.harnessReady = "true";
  }, []);
  return <Component {...props} />;
}

async function start() {
  const request = window.__harness;
  const load = modules[`/${request.module}`];
  if (!load) throw new Error(`The harness knows no module ${request.module}`);
  const loaded = (await load()) as Record<string, unknown>;
  const component = loaded[request.exportName] as ComponentType<Record<string, unknown>> | undefined;
  if (!component) throw new Error(`${request.module} exports no ${request.exportName}`);

  window.__harnessSpyCalls = [];
  const spies = Object.fromEntries(
    request.spies.map((name) => [name, (...args: unknown[]) => void window.__harnessSpyCalls.push({ name, args })]),
  );
  followThemeOnDocument();
  mountWindow(document.getElementById("root")!, <Harness component={component} initialProps={{ ...request.props, ...spies }} />);
}

void start();
