import { describe, expect, it } from "vitest";
import { PACKS, translate, type TextArg, type TextKey } from "../i18n";
import { followSyncProgress, syncProgressText, syncStageText, type SyncProgressState } from "./sync-progress";

const inEnglish = (key: TextKey, ...args: TextArg[]) => translate(PACKS.en, key, args);
const inChinese = (key: TextKey, ...args: TextArg[]) => translate(PACKS.zh, key, args);

describe("syncStageText", () => {
  it.each([
    ["receiving", 450, 1000, inEnglish, "Receiving 45%"],
    ["receiving", 999, 1000, inEnglish, "Receiving 99%"],
    ["writing", 46000, 46000, inEnglish, "Writing notes 100%"],
    ["sending", 0, 7, inEnglish, "Sending 0%"],
    ["sending", 9, 7, inEnglish, "Sending 100%"],
    ["writing", 1, 3, inChinese, "写入笔记 33%"],
  ] as const)("%s %i of %i reads as the stage and its whole percentage", (stage, done, total, t, text) => {
    expect(syncStageText({ stage, done, total }, t)).toBe(text);
  });
});

describe("a push the remote holds", () => {
  // Reports heard one after another, each at its moment (ms), and what the
  // sync button says at the end, 34.5 s after the first.
  it.each([
    ["sending on its way", [["sending", 3, 7, 0]], inEnglish, "Sending 42%"],
    ["all sent, then held: the wait in steps of five seconds", [["sending", 3, 7, 0], ["sending", 7, 7, 1500]], inEnglish, "Waiting for the remote, 30 s"],
    ["all sent told twice: the wait counts from the first", [["sending", 7, 7, 500], ["sending", 7, 7, 20000]], inEnglish, "Waiting for the remote, 30 s"],
    ["all sent a moment ago", [["sending", 7, 7, 31000]], inEnglish, "Waiting for the remote…"],
    ["in Chinese", [["sending", 7, 7, 4500]], inChinese, "等待远程仓库回应，30 秒"],
    ["in Chinese, a moment ago", [["sending", 7, 7, 34000]], inChinese, "等待远程仓库回应…"],
    ["all written is no push", [["writing", 4, 4, 0]], inEnglish, "Writing notes 100%"],
    ["a new stage after the wait ends it", [["sending", 7, 7, 0], ["receiving", 1, 2, 2000]], inEnglish, "Receiving 50%"],
  ] as const)("%s", (_, reports, t, text) => {
    let state: SyncProgressState | null = null;
    for (const [stage, done, total, at] of reports) state = followSyncProgress(state, { stage, done, total }, at);
    expect(syncProgressText(state!, t, 34_500)).toBe(text);
  });
});
