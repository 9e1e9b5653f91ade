import { beforeEach, describe, expect, it, vi } from "vitest";
import { installStorage } from "../test-support/storage";

// The palette's window hears the main window's choices as storage events.
async function freshWindow(stored: Record<string, string> = {}) {
  installStorage(stored);
  vi.resetModules();
  const { applyMainWindowChoice } = await import("./follow-choices");
  const { useI18n, formatRelativeTime } = await import("../i18n");
  const { useAppStore } = await import("../stores");
  return { applyMainWindowChoice, useI18n, formatRelativeTime, useAppStore };
}

describe("the palette following the main window's choices", () => {
  beforeEach(() => vi.useRealTimers());

  it("switches its language at once, relative times included", async () => {
    const page = await freshWindow();
    vi.useFakeTimers({ now: new Date("2026-05-01T12:28:00Z") });
    expect(page.formatRelativeTime("2026-05-01T12:00:00Z")).toBe("28 min ago");
    page.applyMainWindowChoice({ key: "penlore-locale", newValue: "zh" });
    expect(page.useI18n.getState().locale).toBe("zh");
    expect(page.formatRelativeTime("2026-05-01T12:00:00Z")).toBe("28 分钟前");
    expect(page.useI18n.getState().t("quickPaste.navigate")).toBe("选择");
  });

  it.each([
    ["penlore-theme", "dark", "dark", "en"],
    ["penlore-theme", "blue", "light", "en"],
    ["penlore-locale", "fr", "light", "en"],
    ["penlore-locale", null, "light", "en"],
    ["another-key", "zh", "light", "en"],
  ] as const)("%s set to %j leaves the theme %s and the language %s", async (key, newValue, theme, locale) => {
    const page = await freshWindow({ "penlore-theme": "light" });
    page.applyMainWindowChoice({ key, newValue });
    expect(page.useAppStore.getState().theme).toBe(theme);
    expect(page.useI18n.getState().locale).toBe(locale);
  });
});
