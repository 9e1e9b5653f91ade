import { describe, expect, it } from "vitest";
import { repositoryPathTarget } from "./navigation";

describe("repositoryPathTarget", () => {
  it.each([
    ["notes/manual/a.conflict-20261214T073000-box.md", { page: "notes" }],
    ["conversations/2026/a.md", { page: "ai-records", aiRecordsTab: "conversations" }],
    ["plans/p.md", { page: "ai-records", aiRecordsTab: "plans" }],
    ["clips/2026-12-14/c.md", { page: "clipboard" }],
    ["imports/doc.md", { page: "imports" }],
    ["claude-config/CLAUDE.md", { page: "search" }],
    ["README.md", { page: "search" }],
  ])("opens %s on its page", (path, target) => {
    expect(repositoryPathTarget(path)).toEqual({ ...target, openPath: path });
  });
});
