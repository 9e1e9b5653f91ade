import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The main window's entry asks its start-up questions before the view code
// loads; every script it imports statically is compiled and run before they
// leave (its style sheets are linked from the page). The view's heavy packages
// come only through its lazy import.

const SRC = dirname(new URL(import.meta.url).pathname).replace(/\/app$/, "");
const VIEW_PACKAGES = /^(react-dom|@mantine\/|lucide-react|react-markdown|remark-|unified)/;

function moduleFile(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((path) => /\.tsx?$/.test(path) && existsSync(path) && statSync(path).isFile()) ?? null;
}

/** The packages a module reaches through static, non-type imports. */
function staticPackages(entry: string): Set<string> {
  const packages = new Set<string>();
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const source = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, false);
    for (const statement of source.statements) {
      if (!ts.isImportDeclaration(statement) && !ts.isExportDeclaration(statement)) continue;
      if (ts.isImportDeclaration(statement) && statement.importClause?.isTypeOnly) continue;
      if (ts.isExportDeclaration(statement) && statement.isTypeOnly) continue;
      const specifier = statement.moduleSpecifier;
      if (!specifier || !ts.isStringLiteral(specifier)) continue;
      if (specifier.text.endsWith(".css")) continue;
      if (!specifier.text.startsWith(".")) packages.add(specifier.text);
      else {
        const target = moduleFile(file, specifier.text);
        if (target) visit(target);
      }
    }
  };
  visit(entry);
  return packages;
}

describe("the main window's entry", () => {
  it("reaches no view package before its lazy import", () => {
    const packages = [...staticPackages(join(SRC, "app/main.tsx"))];
    expect(packages.filter((name) => VIEW_PACKAGES.test(name))).toEqual([]);
    // The walk follows the entry's own modules into the packages they use.
    expect(packages).toContain("zustand");
  });

  it("finds the view packages behind the lazy import", () => {
    const packages = [...staticPackages(join(SRC, "app/main-window.tsx"))];
    expect(packages).toEqual(expect.arrayContaining(["react-dom/client", "@mantine/core"]));
  });
});
