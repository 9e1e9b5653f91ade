import { beforeEach, describe, expect, it, vi } from "vitest";
import { installStorage } from "../test-support/storage";

// The store reads the stored language once, when its module loads.
async function freshStore(stored?: string) {
  const storage = installStorage(stored === undefined ? {} : { "penlore-locale": stored });
  vi.resetModules();
  const { useI18n } = await import("./store");
  return { useI18n, storage };
}

describe("I18nStore", () => {
  beforeEach(() => {
    vi.resetModules();
  });

  it.each([
    [undefined, "en", "Search"],
    ["", "en", "Search"],
    ["zh", "zh", "搜索"],
    ["fr", "en", "Search"],
    ['"zh"', "en", "Search"],
  ])("starts from the stored %j as %s", async (stored, locale, text) => {
    const { useI18n } = await freshStore(stored);
    expect(useI18n.getState().locale).toBe(locale);
    expect(useI18n.getState().t("nav.search")).toBe(text);
  });

  it("stores a chosen language and switches every lookup", async () => {
    const { useI18n, storage } = await freshStore();
    const seen: string[] = [];
    useI18n.subscribe((s) => seen.push(s.t("time.minAgo", 5)));
    expect(useI18n.getState().setLocale("zh")).toBe(true);
    expect(storage.local.getItem("penlore-locale")).toBe("zh");
    expect(seen).toEqual(["5 分钟前"]);
  });

  it("refuses a language without a pack and keeps the current one", async () => {
    const { useI18n, storage } = await freshStore("zh");
    expect(useI18n.getState().setLocale("de")).toBe(false);
    expect(useI18n.getState().locale).toBe("zh");
    expect(storage.local.getItem("penlore-locale")).toBe("zh");
  });
});
