import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import commandTable from "../../tests/cases/desktop-commands.json";
import layoutTable from "../../tests/cases/data-layout.json";
import { AI_RECORDS_TABS, SOURCE_TYPES } from "./bridge";
import { AI_CONFIG_TABS } from "./pages/ai-config/ai-config-rules";
import { NOTES_TABS } from "./pages/notes/note-rules";
import { documentTypeOf } from "./pages/search/search-rules";

// The front end's names for the desktop side's commands, folders and source
// types, checked against the desktop side's own tables as it exports them
// (tests/cases/*.json, each checked against its table by a C++ test).

const layout = layoutTable.folders;
const row = (folder: string) => layout.find((f) => f.folder === folder);
const topLevel = (path: string) => row(path.split("/")[0]);

/** The command names of the `CommandMap` interface, read from its source. */
function commandMapNames(): string[] {
  const source = readFileSync(new URL("./bridge/commands.ts", import.meta.url), "utf8");
  const start = source.indexOf("export interface CommandMap {");
  const end = source.indexOf("\n}", start);
  expect(start).toBeGreaterThan(-1);
  return [...source.slice(start, end).matchAll(/^ {2}(?:"([^"]+)"|([a-z_0-9]+)): \[/gm)].map((m) => m[1] ?? m[2]);
}

describe("the desktop command table", () => {
  it("has every command the pages call, by its name", () => {
    const names = commandMapNames();
    // The shell's own components are called as "plugin:<component>|<command>".
    const desktop = new Set([
      ...commandTable.commands.map((c) => c.name),
      ...commandTable.components.map((c) => c.name),
    ]);
    expect(names.length).toBeGreaterThan(50);
    expect(names.filter((name) => name.startsWith("plugin:")).length).toBeGreaterThan(0);
    expect(names.filter((name) => !desktop.has(name))).toEqual([]);
  });
});

describe("the data directory's layout", () => {
  it("types an open document by its folder as the index does", () => {
    for (const f of layout) {
      expect([f.folder, documentTypeOf(`${f.folder}/a.md`)]).toEqual([f.folder, f.source_type || "unknown"]);
    }
  });

  it("knows the source types the index writes", () => {
    const types = new Set(layout.map((f) => f.source_type).filter((t) => t !== ""));
    expect([...types].sort()).toEqual([...SOURCE_TYPES].sort());
  });

  it("lists folders the desktop side keeps", () => {
    for (const tab of NOTES_TABS) {
      expect([tab.folder, row(tab.folder)?.indexed, row(tab.folder)?.created_at_setup]).toEqual([tab.folder, true, true]);
    }
    for (const folder of AI_RECORDS_TABS) {
      expect([folder, row(folder)?.indexed, row(folder)?.watched]).toEqual([folder, true, true]);
    }
    for (const tab of Object.values(AI_CONFIG_TABS).flat()) {
      expect([tab.folder, topLevel(tab.folder)?.source_type]).toEqual([tab.folder, "config"]);
    }
  });
});
