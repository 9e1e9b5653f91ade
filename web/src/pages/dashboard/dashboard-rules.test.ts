import { beforeEach, describe, expect, it } from "vitest";
import { translate, en, type TextKey } from "../../i18n";
import { installStorage } from "../../test-support/storage";
import {
  categoryTarget,
  cliCardBadge,
  cliCardShown,
  commitPageUrl,
  createDeferredLoads,
  createThrottledRuns,
  DASHBOARD_CACHE_KEY,
  formatSizeKb,
  readDashboardCache,
  reviewPreview,
  syncStatusLook,
} from "./dashboard-rules";

const t = (key: TextKey, ...args: (string | number)[]) => translate(en, key, args);

describe("dashboard rules", () => {
  it.each([
    ["git@github.com:team/notes.git", "abc1234", "https://github.com/team/notes/commit/abc1234"],
    ["git@GitLab.Example.com:team/notes.git", "abc1234", "https://gitlab.example.com/team/notes/-/commit/abc1234"],
    ["git@bitbucket.org:team/notes.GIT", "abc1234", "https://bitbucket.org/team/notes/commits/abc1234"],
    ["git@host.com:team\\notes.git", "abc1234", "https://host.com/team/notes/commit/abc1234"],
    ["  https://user:secret@github.com:8443/team/notes.git  ", " abc1234 extra", "https://github.com/team/notes/commit/abc1234"],
    ["ssh://git@gitlab.com:2222//team/notes.git", "abc1234", "https://gitlab.com/team/notes/-/commit/abc1234"],
    ["http://gitea.local/team/notes", "abc1234", "https://gitea.local/team/notes/commit/abc1234"],
    ["deploy@github.com:team/notes.git", "abc1234", null],
    ["file:///srv/notes.git", "abc1234", null],
    ["/srv/notes.git", "abc1234", null],
    ["https://github.com/", "abc1234", null],
    ["git@github.com:team/notes.git", "—", null],
    ["git@github.com:team/notes.git", "  ", null],
    ["", "abc1234", null],
  ])("commit page of %j at %j", (remote, id, url) => {
    expect(commitPageUrl(remote, id)).toBe(url);
  });

  it.each([
    [{ unpushed: 2, behind: 3 }, "2 ahead, 3 behind", "warning"],
    [{ unpushed: 0, behind: 3 }, "3 behind remote", "danger"],
    [{ unpushed: 4, behind: 0 }, "4 unpushed", "warning"],
    [{ unpushed: 0, behind: 0 }, "Synced", "success"],
  ])("sync line of %j", (status, text, tone) => {
    expect(syncStatusLook(status, t)).toEqual({ text, tone });
  });

  it("tells a last sync that failed over the counts it left as they were", () => {
    expect(syncStatusLook({ unpushed: 0, behind: 0 }, t, true)).toEqual({ text: "Last sync failed", tone: "danger" });
  });

  it.each([
    [512, "512.0 KB"],
    [1023.96, "1024.0 KB"],
    [1024, "1.0 MB"],
    [1536, "1.5 MB"],
    [0, "0.0 KB"],
  ])("size %d KiB reads %s", (kb, text) => {
    expect(formatSizeKb(kb)).toBe(text);
  });

  it.each([
    ["---\ntitle: x\n---\n\n  Body text  ", "Body text"],
    ["---\nno end", "---\nno end"],
    ["No front matter", "No front matter"],
    ["x".repeat(300), "x".repeat(200)],
  ])("review preview of %j", (text, preview) => {
    expect(reviewPreview(text)).toBe(preview);
  });

  it("leads each category to its page and tab, anything else as a scratch note", () => {
    expect(categoryTarget("plan")).toMatchObject({ page: "ai-records", aiRecordsTab: "plans" });
    expect(categoryTarget("manual")).toMatchObject({ page: "notes", notesTab: "manual" });
    expect(categoryTarget("clip").page).toBe("clipboard");
    expect(categoryTarget("constructor")).toBe(categoryTarget("scratch"));
  });

  it("shows the CLI card while the tool is unknown, missing or outdated and there is an install command, with its badge", () => {
    const installed = { installed: true, path: "/usr/bin/penlore", version: "1.0.0", recommended_version: "1.2.0", version_matches: false };
    const command = "bash <(curl -fsSL https://example.test/install.sh)";
    expect([cliCardShown(false, null, command), cliCardBadge(null, t)]).toEqual([true, "Checking CLI"]);
    expect(cliCardBadge({ ...installed, installed: false }, t)).toBe("CLI not detected");
    expect(cliCardBadge(installed, t)).toBe("CLI v1.0.0, recommend v1.2.0");
    expect(cliCardBadge({ ...installed, version: "" }, t)).toBe("CLI v?, recommend v1.2.0");
    expect(cliCardShown(false, { ...installed, installed: false }, command)).toBe(true);
    expect(cliCardShown(false, { ...installed, version_matches: true }, command)).toBe(false);
    expect(cliCardShown(true, null, command)).toBe(false);
    // Without an install address the card has nothing to offer and stays away.
    expect(cliCardShown(false, { ...installed, installed: false }, null)).toBe(false);
  });
});

describe("dashboard cache", () => {
  beforeEach(() => {
    installStorage();
  });

  const stats = { conversations: 1, manuals: 2, scratch_notes: 3, clips: 4, plans: 5, tracked_files: 15, total_size_kb: 1, repository_size_kb: 2 };
  const recent = [{ name: "a", path: "notes/a.md", category: "scratch", modified: "2026-06-01T10:00:00Z", modified_ts: 1 }];

  it.each([
    ["a good cache", JSON.stringify({ stats, recent }), { stats, recent }],
    ["no cache", null, null],
    ["broken JSON", "{", null],
    ["a list", "[]", null],
    ["stats of another shape", JSON.stringify({ stats: { conversations: "1" }, recent }), null],
    ["recent of another shape", JSON.stringify({ stats, recent: [{ name: 1 }] }), null],
    ["no recent list", JSON.stringify({ stats }), null],
  ])("reads %s", (_, stored, expected) => {
    if (stored !== null) sessionStorage.setItem(DASHBOARD_CACHE_KEY, stored);
    expect(readDashboardCache()).toEqual(expected);
  });
});

describe("createDeferredLoads", () => {
  it.each([
    // steps ("load" asks for a load, "hide", "show" with the shown call), loads run
    ["a load while visible runs at once", ["load"], 1],
    ["loads while hidden wait and give one once shown", ["hide", "load", "load", "show"], 1],
    ["nothing asked while hidden: showing loads nothing", ["hide", "show"], 0],
    ["showing twice runs the waiting load once", ["hide", "load", "show", "show"], 1],
    ["a load after showing runs at once", ["hide", "load", "show", "load"], 2],
  ])("%s", (_name, steps, expected) => {
    let hidden = false;
    let runs = 0;
    const loads = createDeferredLoads(() => runs++, () => hidden);
    for (const step of steps) {
      if (step === "load") loads.request();
      else if (step === "hide") hidden = true;
      else {
        hidden = false;
        loads.shown();
      }
    }
    expect(runs).toBe(expected);
  });
});

describe("createThrottledRuns", () => {
  // Each step at a moment (ms): "request", "ran" (a load of another kind), "cancel", or "tick" (time
  // passes); the interval is 3000 ms, the settle time 0 or 1000 ms.
  it.each([
    ["the first request runs at once", 0, [[0, "request"]], [0]],
    ["requests within the interval give one run at its end", 0, [[0, "request"], [500, "request"], [900, "request"], [5000, "tick"]], [0, 3000]],
    ["a request after the interval runs at once", 0, [[0, "request"], [3200, "request"]], [0, 3200]],
    ["a load of another kind starts the interval too", 0, [[0, "ran"], [1000, "request"], [5000, "tick"]], [3000]],
    ["a waiting run is dropped when the page is left", 0, [[0, "request"], [100, "request"], [200, "cancel"], [5000, "tick"]], [0]],
    ["after a waiting run the next interval counts from it", 0, [[0, "request"], [100, "request"], [3100, "request"], [9000, "tick"]], [0, 3000, 6000]],
    ["a settling first request runs after the settle time", 1000, [[0, "request"], [400, "request"], [5000, "tick"]], [1000]],
    ["nothing runs right after a request", 1000, [[0, "request"], [999, "tick"]], []],
    ["a request long after the last run waits the settle time", 1000, [[0, "request"], [3200, "request"], [9000, "tick"]], [1000, 4200]],
    ["a request late in the interval waits the settle time past its end", 1000, [[0, "request"], [3500, "request"], [4000, "ran"], [9000, "tick"]], [1000, 4500]],
    ["within the interval its end still holds", 1000, [[0, "ran"], [1000, "request"], [5000, "tick"]], [3000]],
    ["a settling request is dropped when the page is left", 1000, [[0, "request"], [500, "cancel"], [5000, "tick"]], []],
  ] as const)("%s", (_name, settle, steps, expected) => {
    let now = 0;
    let timers: { at: number; callback: () => void; handle: number }[] = [];
    let handles = 0;
    const runs: number[] = [];
    const throttled = createThrottledRuns(() => runs.push(now), 3000, settle, {
      now: () => now,
      setTimer: (callback, ms) => {
        timers.push({ at: now + ms, callback, handle: ++handles });
        return handles;
      },
      clearTimer: (handle) => {
        timers = timers.filter((timer) => timer.handle !== handle);
      },
    });
    const advance = (to: number) => {
      for (;;) {
        const due = timers.filter((timer) => timer.at <= to).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((timer) => timer !== due);
        now = due.at;
        due.callback();
      }
      now = to;
    };
    for (const [at, step] of steps) {
      advance(at);
      if (step === "request") throttled.request();
      else if (step === "ran") throttled.ran();
      else if (step === "cancel") throttled.cancel();
    }
    expect(runs).toEqual(expected);
  });
});
