import { beforeEach, describe, expect, it, vi } from "vitest";

const shown: { id: string; message: unknown; onClose?: () => void }[] = [];
vi.mock("@mantine/notifications", () => ({
  notifications: {
    show: vi.fn((n: { id: string; message: unknown; onClose?: () => void }) => shown.push(n)),
    hide: vi.fn((id: string) => {
      const at = shown.findIndex((n) => n.id === id);
      if (at >= 0) shown.splice(at, 1)[0].onClose?.();
    }),
  },
}));

// A repeated toast's text and count, as shown.
function text(message: unknown): string {
  if (typeof message === "string") return message;
  const element = message as { props: { children: unknown } };
  const children = element.props.children;
  if (Array.isArray(children)) return children.map((child) => text(child)).join(" ");
  return text(children);
}

beforeEach(() => {
  shown.length = 0;
  vi.resetModules();
});

describe("one toast per cause", () => {
  it("counts a repeat of the same text, replaces another text of the same cause, and keeps other causes", async () => {
    const { showToast, clearToasts } = await import("./toast");
    showToast("Saved");
    showToast("Saved");
    showToast("Push failed: denied", true, { cause: "sync" });
    showToast("Push failed: denied", true, { cause: "sync" });
    showToast("Push failed: denied", true, { cause: "sync" });
    expect(shown.map((n) => text(n.message))).toEqual(["Saved ×2", "Push failed: denied ×3"]);
    showToast("Pull failed: offline", true, { cause: "sync" });
    expect(shown.map((n) => text(n.message))).toEqual(["Saved ×2", "Pull failed: offline"]);
    clearToasts("sync");
    clearToasts("nothing shown");
    expect(shown.map((n) => text(n.message))).toEqual(["Saved ×2"]);
    // Once closed, the same text starts counting again.
    shown[0].onClose?.();
    shown.length = 0;
    showToast("Saved");
    expect(shown.map((n) => text(n.message))).toEqual(["Saved"]);
  });

  it("shows at most three, the newest at once in place of the oldest", async () => {
    const { showToast } = await import("./toast");
    for (const message of ["one", "two", "three", "four"]) showToast(message);
    expect(shown.map((n) => text(n.message))).toEqual(["two", "three", "four"]);
  });
});

describe("a move to another page", () => {
  it("closes the toasts shown before it, long failures too, and keeps the one the moving action showed", async () => {
    const { showToast, leavePageToasts } = await import("./toast");
    showToast("Saved");
    showToast("Sync failed: the remote refused the push because it holds commits this computer lacks. Details: ...", true);
    await Promise.resolve();
    // The action that moves: its toast, then the move, in one turn.
    showToast("Note created");
    leavePageToasts();
    expect(shown.map((n) => text(n.message))).toEqual(["Note created"]);
    await Promise.resolve();
    leavePageToasts();
    expect(shown).toEqual([]);
    // Closed toasts are forgotten: the same text shows again, not counted.
    showToast("Saved");
    expect(shown.map((n) => text(n.message))).toEqual(["Saved"]);
  });
});

describe("a desktop text shown", () => {
  it("is told in the window's language, a text already in it as it stands", async () => {
    const { showToast } = await import("./toast");
    const { useI18n } = await import("../i18n");
    useI18n.getState().setLocale("zh");
    try {
      showToast("File saved");
      showToast("Push failed: File too large: 9 bytes (max 8 bytes)", true);
      showToast("文件已保存 (本页)");
      expect(shown.map((n) => text(n.message))).toEqual([
        "文件已保存",
        "推送失败：文件过大：9 字节（上限 8 字节）",
        "文件已保存 (本页)",
      ]);
    } finally {
      useI18n.getState().setLocale("en");
    }
  });
});
