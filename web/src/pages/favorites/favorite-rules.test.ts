import { Clipboard, Download, FileSymlink, FileText, Lightbulb, MessageSquare, Settings } from "lucide-react";
import { describe, expect, it } from "vitest";
import type { FavoriteContent, FavoriteItem } from "../../bridge";
import { en } from "../../i18n";
import { contentForOpen, favoriteDisplayTitle, favoritePathTitle, favoriteSource, sameFavoriteList } from "./favorite-rules";

const item = (id: string, patch: Partial<FavoriteItem> = {}): FavoriteItem => ({
  target_id: id,
  title: `${id}.md`,
  source_type: "note",
  favorited_at: "2026-06-01T10:00:00Z",
  modified: "2026-06-01T09:00:00Z",
  preview: "text",
  exists: true,
  is_external: false,
  rel_path: `notes/${id}.md`,
  absolute_path: null,
  ...patch,
});
const content = (id: string, patch: Partial<FavoriteContent> = {}): FavoriteContent => ({
  target_id: id,
  title: `${id} title`,
  content: "# body",
  source_type: "note",
  exists: true,
  rel_path: null,
  absolute_path: null,
  ...patch,
});

describe("favoriteSource", () => {
  it.each([
    ["conversation", MessageSquare, "Conversation"],
    ["note", FileText, "Note"],
    ["clip", Clipboard, "Clipboard"],
    ["plan", Lightbulb, "Plan"],
    ["import", Download, "Import"],
    ["config", Settings, "Config"],
    ["external", FileSymlink, "External file"],
    ["agent", FileText, "File"],
    ["", FileText, "File"],
    ["toString", FileText, "File"],
  ])("%s has its icon and label", (type, icon, label) => {
    const source = favoriteSource(type);
    expect(source.icon).toBe(icon);
    const [group, key] = source.label.split(".");
    expect((en as unknown as Record<string, Record<string, string>>)[group][key]).toBe(label);
  });
});

describe("sameFavoriteList", () => {
  const shown = [item("a"), item("b")];
  it.each<[string, FavoriteItem[], boolean]>([
    ["identical rows", [item("a"), item("b")], true],
    ["only the starring time differs", [item("a", { favorited_at: "2027-01-01T00:00:00Z" }), item("b")], true],
    ["only the absolute path differs", [item("a", { absolute_path: "/x/a.md" }), item("b")], true],
    ["a row more", [item("a"), item("b"), item("c")], false],
    ["a row less", [item("a")], false],
    ["another order", [item("b"), item("a")], false],
    ["a title changed", [item("a", { title: "new" }), item("b")], false],
    ["a source type changed", [item("a"), item("b", { source_type: "plan" })], false],
    ["a modification time changed", [item("a"), item("b", { modified: "2026-06-02T00:00:00Z" })], false],
    ["a preview changed", [item("a", { preview: "other" }), item("b")], false],
    ["a file went missing", [item("a"), item("b", { exists: false })], false],
  ])("%s", (_, next, same) => {
    expect(sameFavoriteList(shown, next)).toBe(same);
  });
});

describe("contentForOpen", () => {
  it("keeps only the answer for the favorite still open", () => {
    expect(contentForOpen("a", content("a"))).toEqual(content("a"));
    expect(contentForOpen("b", content("a"))).toBeNull();
    expect(contentForOpen(null, content("a"))).toBeNull();
  });
});

describe("toolbar titles", () => {
  it.each<[string, FavoriteContent | null, FavoriteItem | undefined, string, string]>([
    ["content's repository path", content("a", { rel_path: "notes/a.md", absolute_path: "/h/a.md" }), item("a"), "notes/a.md", "a title"],
    ["content's absolute path", content("a", { absolute_path: "/h/a.md" }), item("a"), "/h/a.md", "a title"],
    ["row's path before the content arrives", null, item("a"), "notes/a.md", "a.md"],
    ["row's absolute path", null, item("a", { rel_path: null, absolute_path: "/tmp/x.md" }), "/tmp/x.md", "a.md"],
    ["no path anywhere", content("a", { title: "" }), item("a", { rel_path: null }), "", "a.md"],
    ["nothing at all", null, undefined, "", ""],
  ])("%s", (_, c, i, path, title) => {
    expect(favoritePathTitle(c, i)).toBe(path);
    expect(favoriteDisplayTitle(c, i)).toBe(title);
  });
});
