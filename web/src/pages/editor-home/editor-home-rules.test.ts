import { describe, expect, it } from "vitest";
import type { EditorDataRoots, EditorDirEntry, EditorRoot } from "../../bridge";
import {
  enterTarget,
  fallbackRoot,
  isMarkdownName,
  joinRel,
  keptHighlight,
  shownEntries,
  locationText,
  locationTooltip,
  openTargetStep,
  parentFolder,
  type EditorLocation,
} from "./editor-home-rules";

const roots = (claude: boolean, cursor: boolean, codex: boolean): EditorDataRoots => ({
  claude_path: "/h/.claude",
  claude_exists: claude,
  cursor_path: "/h/.cursor",
  cursor_exists: cursor,
  codex_path: "/h/.codex",
  codex_exists: codex,
  anonymous_path: "/h/.penlore/editor-anonymous",
  anonymous_exists: true,
});

const entry = (rel: string, isDir = false): EditorDirEntry => ({ name: rel.slice(rel.lastIndexOf("/") + 1), rel_path: rel, is_dir: isDir });

describe("the root shown once the roots are known", () => {
  it.each<[boolean, boolean, boolean, EditorRoot, EditorRoot]>([
    [true, true, true, "claude", "claude"],
    [true, false, false, "anonymous", "anonymous"],
    [true, true, false, "codex", "codex"],
    [false, true, true, "claude", "cursor"],
    [false, true, false, "codex", "cursor"],
    [false, false, true, "claude", "codex"],
    [false, false, false, "claude", "anonymous"],
    [false, false, false, "cursor", "anonymous"],
  ])("claude %s, cursor %s, codex %s, shown %s -> %s", (claude, cursor, codex, shown, expected) => {
    expect(fallbackRoot(roots(claude, cursor, codex), shown)).toBe(expected);
  });
});

describe("relative paths", () => {
  it.each([
    ["", ""],
    ["a.md", ""],
    ["skills", ""],
    ["skills/", ""],
    ["skills/x/SKILL.md", "skills/x"],
    ["skills\\x\\SKILL.md", "skills/x"],
    ["a/b//", "a"],
  ])("the parent of %j is %j", (rel, parent) => {
    expect(parentFolder(rel)).toBe(parent);
  });

  it.each([
    ["", "untitled.md", "untitled.md"],
    ["skills", "untitled.md", "skills/untitled.md"],
    ["skills/", "new-folder", "skills/new-folder"],
    ["a/b///", "c", "a/b/c"],
  ])("%j joined with %j is %j", (folder, name, joined) => {
    expect(joinRel(folder, name)).toBe(joined);
  });

  it("shows the folder, else the root's path, else ~; the tooltip prefers the root's path", () => {
    expect([locationText("skills", "/h/.claude"), locationText("", "/h/.claude"), locationText("", "")]).toEqual(["skills", "/h/.claude", "~"]);
    expect([locationTooltip("skills", "/h/.claude"), locationTooltip("skills", ""), locationTooltip("", "")]).toEqual(["/h/.claude", "skills", "."]);
  });
});

describe("Markdown names", () => {
  it.each([
    ["CLAUDE.md", true],
    ["rule.MDC", true],
    ["page.mdx", true],
    ["notes.markdown", false],
    ["config.toml", false],
    ["md", false],
  ])("%s on the local directories page: %s", (name, markdown) => {
    expect(isMarkdownName(name)).toBe(markdown);
  });
});

describe("the keyboard's rows", () => {
  const rows = [entry("skills", true), entry("CLAUDE.md")];

  it("keeps a highlight only while its entry is listed", () => {
    expect(keptHighlight("CLAUDE.md", rows)).toBe("CLAUDE.md");
    expect(keptHighlight("gone.md", rows)).toBeNull();
    expect(keptHighlight(null, rows)).toBeNull();
  });

  it("enters the highlighted entry, else the open file", () => {
    expect(enterTarget(rows, "skills", "CLAUDE.md")).toEqual({ rel: "skills", isDir: true });
    expect(enterTarget(rows, "CLAUDE.md", null)).toEqual({ rel: "CLAUDE.md", isDir: false });
    expect(enterTarget(rows, null, "skills/x/SKILL.md")).toEqual({ rel: "skills/x/SKILL.md", isDir: false });
    expect(enterTarget(rows, null, null)).toBeNull();
  });
});

describe("walking to an open target", () => {
  // A page that applies each step as the page does, until nothing is left to do.
  function walk(target: { root: string; relPath: string } | null, start: EditorLocation) {
    const at = { ...start };
    const steps: string[] = [];
    for (let i = 0; i < 10; i++) {
      const step = openTargetStep(target, at);
      steps.push(step.kind);
      if (step.kind === "switch-root") Object.assign(at, { root: step.root, folder: step.folder, openRel: null });
      else if (step.kind === "enter-folder") Object.assign(at, { folder: step.folder, openRel: null });
      else if (step.kind === "open") Object.assign(at, { openRel: step.rel, reading: false });
      else break;
    }
    return { steps, at };
  }
  const home: EditorLocation = { root: "claude", folder: "", openRel: null, reading: false };

  it("switches the root, enters the folder, opens the file and then reports it consumed", () => {
    const { steps, at } = walk({ root: "cursor", relPath: "rules/a.mdc" }, home);
    expect(steps).toEqual(["switch-root", "open", "consumed"]);
    expect(at).toEqual({ root: "cursor", folder: "rules", openRel: "rules/a.mdc", reading: false });
  });

  it("enters another folder of the same root first", () => {
    const { steps, at } = walk({ root: "claude", relPath: "skills\\x\\SKILL.md" }, { ...home, folder: "agents", openRel: "agents/a.md" });
    expect(steps).toEqual(["enter-folder", "open", "consumed"]);
    expect(at.openRel).toBe("skills/x/SKILL.md");
  });

  it("waits while the target is being read, and does nothing without a target or for an unknown root", () => {
    expect(openTargetStep({ root: "claude", relPath: "a.md" }, { ...home, openRel: "a.md", reading: true }).kind).toBe("wait");
    expect(openTargetStep({ root: "claude", relPath: "a.md" }, { ...home, openRel: "a.md" }).kind).toBe("consumed");
    expect(openTargetStep(null, home).kind).toBe("none");
    expect(openTargetStep({ root: "elsewhere", relPath: "a.md" }, home).kind).toBe("none");
  });
});

describe("shownEntries", () => {
  const listing = [entry("drafts", true), entry("draft.md"), entry("external-files-index.json")];
  it.each([
    ["the drafts folder's top hides the bookkeeping file", "anonymous", "", ["drafts", "draft.md"]],
    ["a folder inside the drafts keeps a file of that name", "anonymous", "drafts", ["drafts", "draft.md", "external-files-index.json"]],
    ["another root keeps it", "claude", "", ["drafts", "draft.md", "external-files-index.json"]],
  ])("%s", (_name, root, folder, names) => {
    expect(shownEntries(root as EditorRoot, folder, listing).map((e) => e.name)).toEqual(names);
  });

  it("keeps a folder of that name", () => {
    const folder = entry("external-files-index.json", true);
    expect(shownEntries("anonymous", "", [folder])).toEqual([folder]);
  });
});
