import { describe, expect, it } from "vitest";
import type { SetupProgress, SshKeyCandidate } from "../../bridge";
import {
  appendProgress,
  withSyncProgress,
  buildInitRequest,
  HOSTING_PROVIDERS,
  initialKeySelection,
  isSshRemote,
  keySelectionAfterRefresh,
  deployKeysService,
  limitsLine,
  PROGRESS_LOG_CAP,
  retryStep,
  setupFailed,
  stepSequence,
  storageComplete,
  toggleEditor,
  withGeneratedKey,
  withSessionKeys,
  rememberGeneratedKey,
  setupOutcome,
  type SetupChoices,
} from "./setup-rules";

const key = (path: string, extra: Partial<SshKeyCandidate> = {}): SshKeyCandidate => ({
  path,
  public_key: `ssh-ed25519 AAAA ${path}`,
  source: "default_name",
  recommended: false,
  reason: "",
  encrypted: false,
  ...extra,
});

describe("setup wizard derivations", () => {
  it.each([
    ["remote", "git@github.com:u/r.git", true],
    ["remote", "  git@github.com:u/r.git  ", true],
    ["remote", "ssh://git@host:22/u/r.git", true],
    ["remote", "https://github.com/u/r.git", false],
    ["remote", "", false],
    ["remote", "github.com:u/r.git", false],
    ["local", "git@github.com:u/r.git", false],
  ] as const)("mode %s with %j is an SSH remote: %s", (mode, url, ssh) => {
    expect(isSshRemote(mode, url)).toBe(ssh);
    expect(stepSequence(mode, url)).toEqual(ssh ? ["language", "storage", "ssh_key", "editors"] : ["language", "storage", "editors"]);
  });

  it.each([
    ["local", null, "", true],
    ["remote", null, "git@h:u/r.git", false],
    ["remote", "github", "   ", false],
    ["remote", "other", " https://h/r.git ", true],
    ["remote", "other", "not a url at all", false],
    ["remote", "github", "::not a remote::", false],
  ] as const)("storage %s, provider %s, url %j complete: %s", (mode, provider, url, complete) => {
    expect(storageComplete(mode, provider, url)).toBe(complete);
  });

  it("fails on a call error or an unsuccessful result; retries from editors when local, from storage otherwise", () => {
    const result = { success: true, steps: [], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: false };
    expect(setupFailed("", null)).toBe(false);
    expect(setupFailed("", result)).toBe(false);
    expect(setupFailed("", { ...result, success: false })).toBe(true);
    expect(setupFailed("no bridge", null)).toBe(true);
    expect(retryStep("local")).toBe("editors");
    expect(retryStep("remote")).toBe("storage");
  });

  const choices: SetupChoices = { language: "zh", mode: "remote", provider: "github", remoteUrl: "  git@github.com:u/r.git ", selectedKey: "/h/.ssh/id", editors: ["codex", "claude"] };
  it.each([
    ["an SSH remote", choices, { git_url: "git@github.com:u/r.git", ssh_key_path: "/h/.ssh/id" }],
    ["an HTTPS remote", { ...choices, remoteUrl: " https://github.com/u/r.git" }, { git_url: "https://github.com/u/r.git", ssh_key_path: null }],
    ["local after a remote was typed", { ...choices, mode: "local" as const }, { git_url: "", ssh_key_path: null }],
  ])("builds the request for %s", (_, given, expected) => {
    expect(buildInitRequest(given)).toEqual({ lang: "zh", access_token: null, editors: ["codex", "claude"], ...expected });
  });

  it("keeps the editors in ticking order", () => {
    const tick = (ids: ("claude" | "cursor" | "codex")[]) => ids.reduce(toggleEditor, [] as ("claude" | "cursor" | "codex")[]);
    expect(tick(["cursor", "claude", "cursor"])).toEqual(["claude"]);
    expect(tick(["codex", "claude"])).toEqual(["codex", "claude"]);
    expect(tick([])).toEqual([]);
  });

  it.each([
    ["takes the message on the running sync's entry", [{ step: "sync", status: "running", message: "Syncing" }], [{ step: "sync", status: "running", message: "Syncing 45%" }]],
    ["leaves a log whose last entry is another step's", [{ step: "commit", status: "ok", message: "Done" }], [{ step: "commit", status: "ok", message: "Done" }]],
    ["leaves the sync's entry once it ended", [{ step: "sync", status: "ok", message: "Synced" }], [{ step: "sync", status: "ok", message: "Synced" }]],
    ["leaves an empty log", [], []],
  ] as [string, SetupProgress[], SetupProgress[]][])("withSyncProgress %s", (_name, log, expected) => {
    expect(withSyncProgress(log, "Syncing 45%")).toEqual(expected);
  });

  it("keeps the last 81 of 100 progress entries, the first of them dropped", () => {
    let log: SetupProgress[] = [{ step: "start", status: "running", message: "Starting" }];
    for (let i = 0; i < 100; i++) log = appendProgress(log, { step: `s${i}`, status: "ok", message: `m${i}` });
    expect(log).toHaveLength(PROGRESS_LOG_CAP);
    expect(PROGRESS_LOG_CAP).toBe(81);
    expect(log[0].step).toBe("s19");
    expect(log.at(-1)?.step).toBe("s99");
    expect(appendProgress([], { step: "a", status: "ok", message: "" })).toHaveLength(1);
  });

  it.each([
    ["the recommended key", { candidates: [key("/a"), key("/b")], recommended_key_path: "/b", deploy_keys_url: null }, "/b"],
    ["the first usable key", { candidates: [key("/a", { encrypted: true }), key("/b")], recommended_key_path: null, deploy_keys_url: null }, "/b"],
    ["none when every key is encrypted", { candidates: [key("/a", { encrypted: true })], recommended_key_path: null, deploy_keys_url: null }, null],
    ["none without keys", { candidates: [], recommended_key_path: null, deploy_keys_url: null }, null],
  ])("selects %s after a scan", (_, suggestion, selected) => {
    expect(initialKeySelection(suggestion)).toBe(selected);
  });

  it("keeps the chosen key across Refresh while it is offered and usable", () => {
    const scan = { candidates: [key("/rec", { recommended: true }), key("/gen"), key("/enc", { encrypted: true })], recommended_key_path: "/rec", deploy_keys_url: null };
    expect(keySelectionAfterRefresh("/gen", scan)).toBe("/gen");
    expect(keySelectionAfterRefresh("/enc", scan)).toBe("/rec");
    expect(keySelectionAfterRefresh("/gone", scan)).toBe("/rec");
    expect(keySelectionAfterRefresh(null, scan)).toBe("/rec");
  });

  it("puts a generated key first as the only recommended one, replacing a key of the same path", () => {
    const before = [key("/a", { recommended: true }), key("/gen", { public_key: "old" }), key("/b", { encrypted: true })];
    const generated = key("/gen", { source: "generated", recommended: true, reason: "Generated for Penlore setup" });
    const after = withGeneratedKey(before, generated);
    expect(after.map((c) => [c.path, c.recommended])).toEqual([["/gen", true], ["/a", false], ["/b", false]]);
    expect(after[0].public_key).not.toBe("old");
    expect(before[0].recommended).toBe(true);
  });

  it("offers the keys generated in this session after any later scan, newest first", () => {
    const first = key("/gen1", { source: "generated", recommended: true });
    const second = key("/gen2", { source: "generated", recommended: true });
    const generated = rememberGeneratedKey(rememberGeneratedKey([first], second), { ...first, public_key: "again" });
    expect(generated.map((c) => c.path)).toEqual(["/gen1", "/gen2"]);

    const none = { candidates: [], recommended_key_path: null, deploy_keys_url: "https://github.com/u/d/settings/keys" };
    const alone = withSessionKeys(none, generated);
    expect(alone.candidates.map((c) => [c.path, c.recommended])).toEqual([["/gen1", true], ["/gen2", false]]);
    expect(initialKeySelection(alone)).toBe("/gen1");
    expect(alone.deploy_keys_url).toBe(none.deploy_keys_url);

    // The scan's own recommendation stays; a key it found is not offered twice.
    const scan = { candidates: [key("/rec", { recommended: true }), key("/gen2")], recommended_key_path: "/rec", deploy_keys_url: null };
    const merged = withSessionKeys(scan, generated);
    expect(merged.candidates.map((c) => [c.path, c.recommended])).toEqual([["/gen1", false], ["/rec", true], ["/gen2", false]]);
    expect(initialKeySelection(merged)).toBe("/rec");
    expect(withSessionKeys(scan, [])).toBe(scan);
  });

  it.each([
    ["a failed call", "no bridge", null, { phase: "none" }, "failed"],
    ["a failed step", "", { success: false }, { phase: "none" }, "failed"],
    ["a failed first sync", "", { success: true }, { phase: "failed", message: "Network" }, "syncFailed"],
    ["a first sync past the deadline", "", { success: true }, { phase: "late" }, "syncLate"],
    ["a synced setup", "", { success: true }, { phase: "ok", message: "" }, "synced"],
    ["a local setup", "", { success: true }, { phase: "none" }, "complete"],
  ] as const)("names the outcome of %s", (_, initError, result, firstSync, outcome) => {
    const full = result && { steps: [], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: false, ...result };
    expect(setupOutcome(initError, full, firstSync)).toBe(outcome);
  });

  it("writes the limits line of a provider with the translated labels", () => {
    const gitlab = HOSTING_PROVIDERS.find((p) => p.id === "gitlab")!;
    expect(limitsLine(gitlab, { repo: "Repo", file: "File", free: "Free" })).toBe("Repo: 10GB · File: — · Free: 5GB");
    expect(HOSTING_PROVIDERS.map((p) => p.id)).toEqual(["github", "gitlab", "gitee", "bitbucket", "other"]);
    for (const p of HOSTING_PROVIDERS) expect(p.placeholder).toMatch(/^git@[a-z.]+:user\/penlore-data\.git$/);
  });
  it.each([
    ["https://github.com/u/data/settings/keys", "GitHub"],
    ["https://gitlab.com/team/data/-/settings/repository", "GitLab"],
    ["https://gitee.com/u/data/keys", "Gitee"],
    ["https://git.example.org/u/data/keys", "git.example.org"],
  ])("names the service of the deploy-keys page %s", (url, service) => {
    expect(deployKeysService(url)).toBe(service);
  });
});
