import { describe, expect, it } from "vitest";
import { PACKS, translate, type TextArg, type TextKey } from "../i18n";
import { syncProgressText } from "./sync-progress";

const inEnglish = (key: TextKey, ...args: TextArg[]) => translate(PACKS.en, key, args);
const inChinese = (key: TextKey, ...args: TextArg[]) => translate(PACKS.zh, key, args);

describe("syncProgressText", () => {
  it.each([
    ["receiving", 450, 1000, inEnglish, "Receiving 45%"],
    ["receiving", 999, 1000, inEnglish, "Receiving 99%"],
    ["writing", 46000, 46000, inEnglish, "Writing notes 100%"],
    ["sending", 0, 7, inEnglish, "Sending 0%"],
    ["sending", 9, 7, inEnglish, "Sending 100%"],
    ["writing", 1, 3, inChinese, "写入笔记 33%"],
  ] as const)("%s %i of %i reads as the stage and its whole percentage", (stage, done, total, t, text) => {
    expect(syncProgressText({ stage, done, total }, t)).toBe(text);
  });
});
