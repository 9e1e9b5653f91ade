// The dashboard in Chromium with the mock shell: what it shows and where it
// leads, when it loads, the CLI card, the error panel and the getting-started
// list with the clipboard privacy notice.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";
import { REPOSITORY_STATUS } from "./support/records.mjs";

const { mount } = componentHarness();

const STATS = { conversations: 3, manuals: 2, scratch_notes: 5, clips: 7, plans: 1, tracked_files: 40, total_size_kb: 100, repository_size_kb: 1536 };
const RECENT = [
  { name: "Fix the parser", path: "conversations/2026-06/fix.md", category: "conversation", modified: "2026-06-01T10:00:00Z", modified_ts: 2 },
  { name: "Build steps", path: "notes/manual/build.md", category: "manual", modified: "2026-06-01T09:00:00Z", modified_ts: 1 },
];
const REVIEW = { name: "Old idea", path: "notes/scratch/idea.md", category: "scratch", modified: "2026-01-01T09:00:00Z", modified_ts: 0 };
const REMOTE_STATUS = { ...REPOSITORY_STATUS, git_remote: "git@gitlab.com:team/notes.git", unpushed: 2, behind: 3, remote_synced: true };
const INSTALLED_CLI = { installed: true, path: "/usr/local/bin/penlore", version: "1.0.112", recommended_version: "1.0.112", version_matches: true };

function mountDashboard({ commands = {}, app = {}, sync = {}, props = {}, local = {} } = {}) {
  return mount({
    component: "tests/browser/fixtures/DashboardWithStores.tsx",
    props: { active: true, app: { cliStatus: INSTALLED_CLI, ...app }, sync: { gitStatus: REMOTE_STATUS, ...sync }, ...props },
    spies: ["onNavigate"],
    local: { "penlore-onboarding-state": JSON.stringify({ dismissed: true, completed: [] }), ...local },
    commands: {
      get_stats: { value: STATS },
      get_recent_activity: { value: RECENT },
      get_review_item: { value: REVIEW },
      read_file: { value: "---\ntitle: Old idea\n---\n\nThe idea in full." },
      get_status: { value: REMOTE_STATUS },
      ...commands,
    },
  });
}

const appState = (page, field) => page.evaluate((f) => window.__appStore.getState()[f], field);

describe("dashboard", () => {
  it("sums up the repository and leads to the pages", async () => {
    const view = await mountDashboard({ app: { clipboardStatus: { watching: true, clips_count: 7, clips_dir: "" } } });
    const { page, shell } = view;
    await page.getByText("The idea in full.").waitFor();
    assert.deepEqual(await page.locator(".plx-dashboard-stat-value").allTextContents(), ["3", "2", "5", "7", "1"]);
    assert.equal(await page.locator(".plx-dashboard-sync-text").textContent(), "2 ahead, 3 behind");
    assert.equal(await page.locator(".plx-dashboard-sync-text").getAttribute("data-tone"), "warning");
    await page.getByText("Total: 40 files").waitFor();
    await page.getByText("1.5 MB").waitFor();
    await page.getByText("Clipboard: ON").waitFor();
    assert.equal(await page.locator("[data-testid='cli-card']").count(), 0, "the CLI is current");
    assert.equal(await page.getByText("Start building your knowledge base").count(), 0);

    shell.answer("plugin:opener|open_url", { value: null });
    await page.getByRole("button", { name: "abc1234" }).click();
    await shell.waitForCall("plugin:opener|open_url");
    assert.deepEqual(shell.calls("plugin:opener|open_url")[0].args, { url: "https://gitlab.com/team/notes/-/commit/abc1234" });

    await page.getByRole("button", { name: "Shuffle", exact: true }).click();
    await shell.waitForCall("get_review_item", 2);
    assert.deepEqual(await view.spyCalls("onNavigate"), [], "Shuffle does not open the card");

    await page.getByRole("button", { name: /Fix the parser/ }).click();
    assert.equal(await appState(page, "pendingOpenPath"), "conversations/2026-06/fix.md");
    assert.equal(await appState(page, "aiRecordsTab"), "conversations");
    await page.locator("[data-testid='review-card']").click();
    assert.equal(await appState(page, "pendingOpenPath"), "notes/scratch/idea.md");
    assert.equal(await appState(page, "notesTab"), "scratch");
    await page.getByRole("button", { name: /Manuals/ }).click();
    assert.equal(await appState(page, "notesTab"), "manual");
    await page.getByText("Clipboard: ON").click();
    assert.deepEqual((await view.spyCalls("onNavigate")).map((c) => c.args[0]), ["ai-records", "notes", "notes", "clipboard"]);

    const cache = JSON.parse(await page.evaluate(() => sessionStorage.getItem("penlore-dashboard-cache")));
    assert.deepEqual(cache, { stats: STATS, recent: RECENT });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("tells a last sync that failed, as the sync button does, over counts that look synced", async () => {
    const even = { ...REMOTE_STATUS, unpushed: 0, behind: 0 };
    const refusal = "A rebase stopped in ~/.penlore: finish it with `git rebase --continue`, then sync again.";
    const view = await mountDashboard({ sync: { gitStatus: even }, commands: { get_status: { value: even } } });
    const { page } = view;
    const text = page.locator(".plx-dashboard-sync-text");
    await page.waitForFunction(() => document.querySelector(".plx-dashboard-sync-text")?.textContent === "Synced");
    await view.setProps({ sync: { gitStatus: even, state: "failed", isFailed: true, message: refusal } });
    await page.waitForFunction(() => document.querySelector(".plx-dashboard-sync-text")?.textContent === "Last sync failed");
    assert.equal(await text.getAttribute("data-tone"), "danger");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows still counters until the first answer: nothing on the page moves", async () => {
    const view = await mountDashboard({ commands: { get_stats: { hold: true } } });
    const { page, shell } = view;
    await shell.waitForCall("get_stats");
    await page.locator(".plx-dashboard-stats[data-loading='true']").waitFor();
    assert.deepEqual(await page.locator(".plx-dashboard-stat-value").allTextContents(), ["–", "–", "–", "–", "–"]);
    await page.getByRole("status").getByText("Loading...").waitFor();
    assert.equal(await page.evaluate(() => document.getAnimations().length), 0, "no animation runs");
    await page.getByRole("button", { name: /Manuals/ }).click();
    assert.equal(await appState(page, "notesTab"), "manual");
    shell.release("get_stats", { value: STATS });
    await page.getByText("Recent Activity").waitFor();
    assert.deepEqual(await page.locator(".plx-dashboard-stat-value").allTextContents(), ["3", "2", "5", "7", "1"]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("loads on activation, sync ends while shown and note folders, once per burst, and waits while the window is hidden", async () => {
    const view = await mountDashboard();
    const { page, shell } = view;
    await page.getByText("Recent Activity").waitFor();
    await shell.waitForListener("files-changed");
    // The development build mounts twice; count from what the mount did.
    await shell.settled();
    const base = shell.calls("get_stats").length;
    const loads = () => shell.calls("get_stats").length - base + 1;

    await shell.emitBurst([
      ...["imports", "favorites", "claude-config"].map((folder) => ["files-changed", { folder }]),
      ...Array.from({ length: 3 }, () => ["files-changed", { folder: "notes" }]),
    ]);
    await shell.waitForCall("get_stats", base + 1);
    await shell.settled();
    assert.equal(loads(), 2, "one load for the burst, none for other folders");

    await view.setProps({ sync: { isSuccess: true, isSyncing: false, state: "success" } });
    await shell.waitForCall("get_stats", base + 2);

    await view.setProps({ active: false, sync: { isSuccess: false, state: "syncing", isSyncing: true } });
    await view.setProps({ sync: { isFailed: true, isSyncing: false, state: "failed" } });
    await shell.waitForNoListener("files-changed");
    await shell.emit("files-changed", { folder: "notes" });
    await shell.settled();
    assert.equal(loads(), 3, "nothing while another page is shown");
    const statusCalls = shell.calls("get_status").length;
    await view.setProps({ active: true });
    await shell.waitForCall("get_stats", base + 3);
    await shell.waitForCall("get_status", statusCalls + 1);

    // The window goes to the tray: the load waits for it to come back.
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    // That the loads wait while hidden is the rule createDeferredLoads (dashboard-rules.test.ts); here: one load once shown.
    await shell.emitBurst([["files-changed", { folder: "plans" }], ["files-changed", { folder: "clips" }]]);
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await shell.waitForCall("get_stats", base + 4);
    await shell.settled();
    assert.equal(loads(), 5, "one load once shown");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows the error with the init hint only when not initialized, and clears it on the next load", async () => {
    const view = await mountDashboard({
      commands: { get_stats: { error: "Penlore not initialized" }, get_status: { value: REPOSITORY_STATUS } },
      sync: { gitStatus: null },
    });
    const { page, shell } = view;
    await page.getByText("Penlore not initialized").waitFor();
    await page.getByText("Run `penlore init` to get started").waitFor();
    shell.answer("get_stats", { error: "disk on fire" });
    await shell.emit("files-changed", { folder: "notes" });
    await page.getByText("disk on fire").waitFor();
    assert.equal(await page.getByText("Run `penlore init` to get started").count(), 0);
    shell.answer("get_stats", { value: { ...STATS, conversations: 0, manuals: 0, scratch_notes: 0, clips: 0, plans: 0 } });
    shell.answer("get_recent_activity", { error: "no" });
    shell.answer("get_review_item", { value: null });
    await shell.emit("files-changed", { folder: "notes" });
    await page.getByText("Start building your knowledge base").waitFor();
    assert.equal(await page.getByText("disk on fire").count(), 0);
    await page.getByText("No activity yet").waitFor();
    await page.getByText("No remote").waitFor();
    assert.equal(await page.locator("[data-testid='sync-card'], [data-testid='commit-card'], [data-testid='review-card']").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("offers the CLI card by the tool's state with the install command, and remembers its dismissal", async () => {
    const command = "bash <(curl -fsSL https://penlore.test/install.sh)";
    const view = await mountDashboard({ app: { cliStatus: null }, props: { installCommand: command } });
    const { page, shell } = view;
    const card = page.locator("[data-testid='cli-card']");
    await card.getByText("Checking CLI").waitFor();
    await view.setProps({ app: { cliStatus: { ...INSTALLED_CLI, installed: false } }, installCommand: command });
    await card.getByText("CLI not detected").waitFor();
    shell.answer("plugin:clipboard-manager|write_text", { value: null });
    await card.getByRole("button", { name: "Copy install command" }).click();
    await shell.waitForCall("plugin:clipboard-manager|write_text");
    assert.deepEqual(shell.calls("plugin:clipboard-manager|write_text")[0].args, { text: command });
    await view.setProps({ app: { cliStatus: { ...INSTALLED_CLI, version: "0.9.0", version_matches: false } }, installCommand: command });
    await card.getByText("CLI v0.9.0, recommend v1.0.112").waitFor();
    await card.getByRole("button", { name: "Settings" }).click();
    assert.deepEqual((await view.spyCalls("onNavigate")).map((c) => c.args[0]), ["settings"]);
    await card.getByRole("button", { name: "Dismiss this hint" }).click();
    await card.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-dashboard-cli-card-dismissed")), "true");
    await page.reload();
    await page.waitForSelector("#root[data-harness-ready='true']", { state: "attached" });
    await page.getByText("Recent Activity").waitFor();
    assert.equal(await page.locator("[data-testid='cli-card']").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("does not nag about the CLI when the build names no install address", async () => {
    const view = await mountDashboard({ app: { cliStatus: { ...INSTALLED_CLI, installed: false } }, props: { installCommand: null } });
    const { page } = view;
    await page.getByText("Recent Activity").waitFor();
    assert.equal(await page.locator("[data-testid='cli-card']").count(), 0);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("walks the getting-started list: the privacy notice before the clipboard watch, then all done and gone", async () => {
    const view = await mountDashboard({
      local: { "penlore-onboarding-state": "not json" },
      sync: { gitStatus: REPOSITORY_STATUS },
      commands: {
        get_stats: { value: { ...STATS, conversations: 0 } },
        get_status: { value: REPOSITORY_STATUS },
        start_clipboard_watch: { value: "Clipboard watch started" },
      },
    });
    const { page, shell } = view;
    const card = page.locator("[data-testid='onboarding']");
    await card.getByText("Get Started with Penlore 1/5").waitFor();
    await card.getByText("Set up Claude Code, Cursor, or Codex first", { exact: false }).waitFor();

    const enable = card.locator("[data-step='clipboard']").getByRole("button", { name: "Enable" });
    await enable.click();
    await page.getByRole("dialog", { name: "Clipboard Privacy" }).waitFor();
    await page.getByRole("button", { name: "Not Now" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await enable.click();
    await page.getByTestId("privacy-backdrop").click({ position: { x: 5, y: 5 } });
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.equal(shell.calls("start_clipboard_watch").length, 0, "no watch before the notice is accepted");
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-clipboard-privacy-confirmed")), null);

    await enable.click();
    await page.getByRole("button", { name: "Enable Capture" }).click();
    await shell.waitForCall("start_clipboard_watch");
    await card.getByText("Get Started with Penlore 2/5").waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("penlore-clipboard-privacy-confirmed")), "true");

    // Conversations, an integration and a remote URL arrive; the remote
    // step waits for a sync that reached it. Then all done, and the card goes.
    const unsynced = { ...REMOTE_STATUS, remote_synced: false };
    shell.answer("get_stats", { value: STATS });
    await shell.emit("files-changed", { folder: "conversations" });
    shell.answer("get_status", { value: unsynced });
    await view.setProps({ app: { claudeEnabled: true }, sync: { gitStatus: unsynced } });
    await card.getByText("Get Started with Penlore 4/5").waitFor();
    assert.equal(await card.locator("[data-step='remote'] button").count(), 1, "the remote step still offers Settings");
    shell.answer("get_status", { value: REMOTE_STATUS });
    await view.setProps({ app: { claudeEnabled: true }, sync: { gitStatus: REMOTE_STATUS } });
    await card.getByText("All done!").waitFor();
    await card.getByRole("button", { name: /^[1-5]s$/ }).waitFor();
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("penlore-onboarding-state")));
    assert.equal(stored.dismissed, false);
    assert.deepEqual(stored.completed.slice(0, 2), ["install", "clipboard"], "in the order marked");
    assert.deepEqual([...stored.completed].sort(), ["clipboard", "editor", "install", "remote", "save"]);
    await card.waitFor({ state: "detached" });
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem("penlore-onboarding-state"))).dismissed, true);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
