import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

// The windows load the component library's style sheets one component at a
// time (styles/sheets.ts); a component used without its sheet renders
// unstyled, which no type check notices.
const src = resolve(import.meta.dirname, "..");
const sheets = resolve(src, "../node_modules/@mantine/core/styles");

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("component styles", () => {
  it("imports the sheet of every component the windows use", () => {
    const used = new Set<string>();
    for (const file of sources(src)) {
      for (const match of readFileSync(file, "utf8").matchAll(/import\s*\{([^}]*)\}\s*from\s*"@mantine\/core"/g)) {
        for (const name of match[1].split(",")) {
          const component = name.trim().replace(/^type\s+/, "");
          if (/^[A-Z]/.test(component) && existsSync(join(sheets, `${component}.css`))) used.add(component);
        }
      }
    }
    // The toasts render the library's notification, its close button and loader.
    for (const component of ["Notification", "CloseButton", "Loader"]) used.add(component);
    const sheetList = readFileSync(join(src, "styles/sheets.ts"), "utf8");
    const missing = [...used].filter((component) => !sheetList.includes(`"@mantine/core/styles/${component}.css"`));
    expect(used.size).toBeGreaterThan(3);
    expect(missing).toEqual([]);
  });
});
