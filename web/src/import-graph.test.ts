import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The layers of the front end, from the bottom: bridge, i18n, shortcuts,
// stores, components, pages, app (the window's shell). A module imports only
// its own layer or lower ones, and no chain of imports comes back to where it
// started. Type-only and lazy imports count: they tie the modules together
// just the same.

const SRC = dirname(new URL(import.meta.url).pathname);

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

function resolveImport(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((path) => /\.tsx?$/.test(path) && existsSync(path) && statSync(path).isFile()) ?? null;
}

/** Every module of web/src (tests aside) with the modules it imports, by path below web/src. */
function importGraph(): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const file of sourceFiles(SRC)) {
    const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    const targets = importedFiles.map((i) => resolveImport(file, i.fileName)).filter((p): p is string => p !== null);
    graph.set(relative(SRC, file), [...new Set(targets.map((p) => relative(SRC, p)))]);
  }
  return graph;
}

/** One chain of imports per cycle found, starting and ending at the same module. */
function cycles(graph: Map<string, string[]>): string[][] {
  const found: string[][] = [];
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (module: string) => {
    state.set(module, "open");
    path.push(module);
    for (const next of graph.get(module) ?? []) {
      if (state.get(next) === "open") found.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(module, "done");
  };
  for (const module of [...graph.keys()].sort()) if (!state.has(module)) visit(module);
  return found;
}

// What a folder must never import: the bridge (the shell and the web view's
// storage) and the texts stand below all state, stores hold state,
// components are shared views, and none of them may know a page or the
// window's shell.
const ABOVE_STORES = ["components/", "pages/", "app/", "quick-paste/"];
const FORBIDDEN: [string, string[]][] = [
  ["bridge/", ["i18n/", "shortcuts/", "stores/", ...ABOVE_STORES]],
  ["i18n/", ["shortcuts/", "stores/", ...ABOVE_STORES]],
  ["stores/", ABOVE_STORES],
  ["components/", ["pages/", "app/", "quick-paste/"]],
  ["pages/", ["app/", "quick-paste/"]],
];

describe("the import graph of web/src", () => {
  const graph = importGraph();

  it("has no cycle", () => {
    expect(cycles(graph).map((chain) => chain.join(" -> "))).toEqual([]);
  });

  it("imports only downwards", () => {
    const upward: string[] = [];
    for (const [module, imports] of graph) {
      const rule = FORBIDDEN.find(([folder]) => module.startsWith(folder));
      if (!rule) continue;
      for (const target of imports) {
        if (rule[1].some((folder) => target.startsWith(folder))) upward.push(`${module} -> ${target}`);
      }
    }
    expect(upward).toEqual([]);
  });

  it("finds the modules it checks", () => {
    expect(graph.get("stores/app-store.ts")).toContain("stores/update-flow.ts");
    expect(cycles(new Map([["a", ["b"]], ["b", ["c"]], ["c", ["a"]], ["d", ["a"]]]))).toEqual([["a", "b", "c", "a"]]);
  });
});
