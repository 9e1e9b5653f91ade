import { describe, expect, it } from "vitest";
import type { NoteEntry } from "../../bridge";
import { invoke, setTransport } from "../../bridge";
import { MemoryTransport } from "../../bridge/memory-transport";
import { AI_CONFIG_TABS, chooseTab, loadTabFiles, tabListing } from "./ai-config-rules";

const entry = (path: string, modifiedTs = 0): NoteEntry => ({ name: path.split("/").pop()!, path, source_type: "config", modified: "", size: 1, preview: "", modifiedTs });

function listed(source: "claude" | "cursor", tab: string, byFolder: Record<string, NoteEntry[]>) {
  const listing = tabListing(source, tab)!;
  return { folders: listing.folders, paths: listing.combine(listing.folders.map((f) => byFolder[f] ?? [])).map((e) => e.path) };
}

describe("AI config tabs", () => {
  it("lists Claude's memory and every project's memory files, newest first across both", () => {
    expect(
      listed("claude", "memory", {
        "claude-config/memory": [entry("claude-config/memory/a.md", 10), entry("claude-config/memory/b.md")],
        "claude-config/projects": [
          entry("claude-config/projects/p/memory/m.md", 20),
          entry("claude-config/projects/p/memory/m.json", 30),
          entry("claude-config/projects/p/docs/d.md", 40),
        ],
      }),
    ).toEqual({
      folders: ["claude-config/memory", "claude-config/projects"],
      paths: ["claude-config/projects/p/memory/m.md", "claude-config/memory/a.md", "claude-config/memory/b.md"],
    });
  });

  const PROJECTS = {
    claude: [entry("claude-config/projects/p/docs/d.md", 3), entry("claude-config/projects/p/specs/s.md", 2), entry("claude-config/projects/p/references/r.txt", 9), entry("claude-config/projects/p/notes/n.md", 8)],
    cursor: [entry("cursor-config/projects/p/docs/d.md", 3), entry("cursor-config/projects/p/other.md", 1)],
  };

  it.each([
    ["claude", "knowledge", ["claude-config/root-docs/k.md", "claude-config/projects/p/docs/d.md", "claude-config/projects/p/specs/s.md"]],
    ["cursor", "knowledge", ["cursor-config/root-docs/k.md", "cursor-config/projects/p/docs/d.md"]],
  ] as const)("%s %s takes the project docs, references and specs", (source, tab, paths) => {
    const base = `${source}-config`;
    expect(listed(source, tab, { [`${base}/root-docs`]: [entry(`${base}/root-docs/k.md`, 5)], [`${base}/projects`]: PROJECTS[source] }).paths).toEqual(paths);
  });

  it.each([
    ["claude", ["claude-config/CLAUDE.md", "claude-config/settings.json"]],
    ["cursor", ["cursor-config/mcp.json", "cursor-config/projects/p/docs/d.md", "cursor-config/projects/p/other.md"]],
  ] as const)("%s config leaves the other tabs' files out", (source, paths) => {
    const all = [
      "claude-config/CLAUDE.md", "claude-config/settings.json", "claude-config/memory/a.md", "claude-config/root-docs/k.md",
      "claude-config/skills/s/SKILL.md", "claude-config/projects/p/docs/d.md",
      "cursor-config/mcp.json", "cursor-config/rules/r.mdc", "cursor-config/root-docs/k.md", "cursor-config/skills/s.md",
      "cursor-config/projects/p/docs/d.md", "cursor-config/projects/p/other.md",
    ].filter((p) => p.startsWith(source)).map((p) => entry(p));
    expect(listed(source, "config", { [`${source}-config`]: all }).paths).toEqual(paths);
  });

  it("lists a plain tab as listed and knows no tab of the other source", () => {
    expect(listed("cursor", "rules", { "cursor-config/rules": [entry("cursor-config/rules/b.mdc", 1), entry("cursor-config/rules/a.mdc", 2)] }).paths).toEqual([
      "cursor-config/rules/b.mdc",
      "cursor-config/rules/a.mdc",
    ]);
    expect(tabListing("cursor", "memory")).toBeNull();
    expect(tabListing("claude", "rules")).toBeNull();
    expect(AI_CONFIG_TABS.claude.map((t) => t.id)).toEqual(["memory", "knowledge", "skills", "config"]);
  });
});

describe("choosing and loading a group", () => {
  it.each([
    [{ source: "claude", tab: "skills" }, { source: "cursor" }, { source: "cursor", tab: "rules" }],
    [{ source: "cursor", tab: "skills" }, { source: "cursor" }, { source: "cursor", tab: "rules" }],
    [{ source: "claude", tab: "memory" }, { source: "claude" }, { source: "claude", tab: "memory" }],
    [{ source: "cursor", tab: "rules" }, { tab: "config" }, { source: "cursor", tab: "config" }],
  ] as const)("%o chooses %o", (shown, choice, next) => {
    expect(chooseTab(shown, choice)).toEqual(next);
  });

  it("lists a group's folders through the shell at once and merges them; an unknown group lists nothing", async () => {
    const shell = new MemoryTransport("main", {
      list_files: ({ folder }) =>
        folder === "claude-config/projects" ? [entry("claude-config/projects/p/memory/m.md", 2)] : [entry(`${folder}/a.md`, 1)],
    });
    setTransport(shell);
    const list = (folder: string) => invoke("list_files", { folder });
    expect((await loadTabFiles(list, "claude", "memory"))!.map((e) => e.path)).toEqual([
      "claude-config/projects/p/memory/m.md",
      "claude-config/memory/a.md",
    ]);
    expect(shell.calls.map((c) => c.args.folder)).toEqual(["claude-config/memory", "claude-config/projects"]);
    expect(await loadTabFiles(list, "cursor", "memory")).toBeNull();
    expect(shell.calls).toHaveLength(2);
  });
});
