// Toasts in the main window, in Chromium with the mock shell: one toast per
// cause however often it comes, closed by the success that follows it, and a
// stack at the window's edge that keeps clear of the buttons of a dialog or
// a page.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";
import { DEFAULT_SETTINGS as SETTINGS, REPOSITORY_STATUS as STATUS } from "./support/records.mjs";

const { mount } = componentHarness();

const SMALL = { width: 960, height: 680 };
const UNREACHABLE =
  "Network connection failed. Check the network connection or proxy settings. Details: ssh: connect to host 127.0.0.1 port 22: Connection refused";

const toasts = (page) => page.locator(".mantine-Notification-root");

/** The boxes of the shown toasts that overlap one of `buttons` (a locator), as "toast text / button text". */
function overlaps(page, buttons) {
  return buttons.evaluateAll((targets) => {
    const found = [];
    for (const toast of document.querySelectorAll(".mantine-Notification-root")) {
      const a = toast.getBoundingClientRect();
      for (const target of targets) {
        const b = target.getBoundingClientRect();
        if (a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom) {
          found.push(`${toast.textContent.slice(0, 40)} / ${target.textContent.trim().slice(0, 40)}`);
        }
      }
    }
    return found;
  });
}

/**
 * Waits until the stack has settled clear of the elements matching
 * `selector`: as many toasts as `count` allows (`{ exactly }` or
 * `{ atMost }`), nothing in the stack moving, and no toast over one of those
 * elements, for ten frames in a row. One look is not enough: a toast still
 * sliding in, or a stack still moving to its corner, passes it and then
 * stands over a button.
 */
async function settledClearOf(page, selector, count) {
  await page.evaluate(() => {
    window.__clearFrames = 0;
  });
  await page.waitForFunction(({ selector, count }) => {
    const boxes = [...document.querySelectorAll(selector)].map((b) => b.getBoundingClientRect());
    const shown = [...document.querySelectorAll(".mantine-Notification-root")];
    const counted = count.exactly !== undefined ? shown.length === count.exactly : shown.length <= count.atMost;
    const moving = [...document.querySelectorAll(".plx-toasts")].some((stack) => stack.getAnimations({ subtree: true }).length > 0);
    const clear = counted && !moving && shown.every((t) => {
      const a = t.getBoundingClientRect();
      return boxes.every((b) => !(a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom));
    });
    window.__clearFrames = clear ? (window.__clearFrames ?? 0) + 1 : 0;
    return window.__clearFrames >= 10;
  }, { selector, count }, { polling: "raf" });
}

async function mountRoot(commands = {}, shown = ".plx-app-page-mount[data-active='true']") {
  const view = await mount({
    component: "tests/browser/fixtures/ToastWindows.tsx#RootWithToasts",
    viewport: SMALL,
    commands: { get_status: { value: STATUS }, get_settings: { value: SETTINGS }, ...commands },
  });
  await view.shell.waitForListener("window-file-drop");
  await view.shell.waitForListener("git-sync-end");
  await view.page.waitForSelector(shown);
  // A window with the focus shows failures as toasts, not desktop notifications.
  await view.page.evaluate(() => {
    document.hasFocus = () => true;
  });
  return view;
}

describe("toasts", () => {
  it("leaves a repeated sync failure to the sidebar; without it, shows it once with its count and closes it when a sync succeeds", async () => {
    const view = await mountRoot();
    const { page, shell } = view;
    // The sidebar tells it: no toast says it again.
    await shell.emit("git-sync-end", { ok: false, message: UNREACHABLE });
    await page.locator(".plx-sync-failure").waitFor();
    await shell.settled();
    assert.equal(await toasts(page).count(), 0);
    await page.click("button[aria-label='Collapse navigation']");
    for (let i = 0; i < 4; i++) {
      await shell.emit("git-sync-end", { ok: false, message: UNREACHABLE });
    }
    await page.locator(".plx-toast-count", { hasText: "×4" }).waitFor();
    // The toasts it replaced are gone once they faded out.
    await page.waitForFunction(() => document.querySelectorAll(".mantine-Notification-root").length === 1);
    assert.match(await toasts(page).first().textContent(), /^Network connection failed/);
    // The sidebar's notice keeps the failure while it lasts.
    await shell.emit("git-sync-end", { ok: true, message: "Pushed" });
    await toasts(page).first().waitFor({ state: "detached" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("leave the page they were shown on: none covers the page moved to, but the one the moving action showed", async () => {
    const view = await mountRoot();
    const { page } = view;
    await page.click(".plx-sidebar-item[data-page-id='settings']");
    await page.waitForSelector("[data-probe='settings']");
    // Test Sync's failure, longer than a line: it stays until closed.
    await page.evaluate((text) => window.__showToast(`Error: ${text}`, true), UNREACHABLE);
    // Kept until closed, as a toast that closes itself after 2.5 s could be
    // gone before a busy machine looks: leaving the page closes both kinds.
    await page.evaluate(() => window.__showToast("Copied", false, { stays: true }));
    await toasts(page).nth(1).waitFor();
    await page.click(".plx-sidebar-item[data-page-id='dashboard']");
    await page.waitForFunction(() => document.querySelectorAll(".mantine-Notification-root").length === 0);
    // An action that tells what it did and shows the page it did it for.
    await page.evaluate(() => {
      window.__showToast("Note created", false, { stays: true });
      window.__pageProps.dashboard.onNavigate("notes");
    });
    await page.waitForSelector("[data-probe='notes']");
    await toasts(page).first().waitFor();
    assert.equal((await toasts(page).first().textContent()).trim(), "Note created");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the stack clear of the drop dialog's Import to Penlore, at most three at a time", async () => {
    const view = await mountRoot();
    const { page, shell } = view;
    for (const message of ["Push failed: one", "Push failed: two", "Push failed: three", "Push failed: four"]) {
      await page.evaluate((text) => window.__showToast(text, true), message);
    }
    for (let i = 0; i < 4; i++) await shell.emit("git-sync-end", { ok: false, message: UNREACHABLE });
    await shell.emit("window-file-drop", { paths: ["/home/u/Pictures/diagram.png"], errors: [] });
    const importButton = page.locator(".plx-drop-action[data-action='import']");
    await importButton.waitFor();
    await toasts(page).first().waitFor();
    // The stack settles once it has measured the dialog and the toasts over
    // the limit have played their leaving transition.
    await settledClearOf(page, ".plx-drop-action[data-action='import']", { atMost: 3 });
    assert.deepEqual(await overlaps(page, importButton), []);
    assert.ok((await toasts(page).count()) <= 3, "no more than three at once");
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

describe("toasts over the dashboard", () => {
  it("keep clear of its clickable cards at 960x680", async () => {
    const view = await mount({
      component: "tests/browser/fixtures/ToastWindows.tsx#DashboardWithToasts",
      viewport: SMALL,
      // The getting-started list and the CLI card above them: the counters
      // stand low, where the stack would stand.
      props: { active: true, app: { cliStatus: null } },
      commands: {
        get_stats: { value: { conversations: 3, manuals: 2, scratch_notes: 5, clips: 7, plans: 1, tracked_files: 40, total_size_kb: 100, repository_size_kb: 1536 } },
        get_recent_activity: { value: [] },
        get_review_item: { value: null },
        get_status: { value: STATUS },
      },
    });
    const { page } = view;
    const clickable = ".plx-dashboard-stat, .plx-onboarding button";
    const cards = page.locator(clickable);
    await page.locator(".plx-dashboard-stat").first().waitFor();
    // Scrolled so that the last counter, Plans, stands at the bottom right,
    // then failures longer than a line, which stay until closed.
    await page.evaluate(() => [...document.querySelectorAll(".plx-dashboard-stat")].at(-1).scrollIntoView({ block: "end" }));
    for (const message of ["Push failed: one", "Push failed: two"]) {
      await page.evaluate((text) => window.__showToast(`${text}. ${"The remote refused the push. ".repeat(3)}`, true), message);
    }
    await settledClearOf(page, clickable, { exactly: 2 });
    assert.deepEqual(await overlaps(page, cards), []);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});

/** Goes through the setup wizard to a remote over HTTPS and presses "Set Up Penlore". */
async function setUpWithRemote(page) {
  const button = (name) => page.getByRole("button", { name, exact: true });
  await button("Continue").click();
  await page.getByRole("radio", { name: /Sync to Git remote/ }).click();
  await page.getByRole("radio", { name: "Other / Self-hosted", exact: true }).click();
  await page.locator(".plx-setup-input").fill("https://git.example.org/u/data.git");
  await button("Continue").click();
  await button("Set Up Penlore").click();
}

describe("toasts over the setup wizard", () => {
  it("leave a failed first sync to the wizard's result, which tells it once; a later failure is a toast", async () => {
    const view = await mountRoot(
      {
        get_status: { value: { ...STATUS, initialized: false } },
        init_penlore: { value: { success: true, steps: [], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: true } },
        sync_remote_init: { value: null },
      },
      ".plx-setup-step-body",
    );
    const { page, shell } = view;
    const button = (name) => page.getByRole("button", { name, exact: true });
    await setUpWithRemote(page);
    await shell.waitForCall("sync_remote_init");
    await shell.emit("git-sync-end", { ok: false, message: UNREACHABLE });
    await page.locator("[data-first-sync='failed']").waitFor();
    await shell.settled();
    assert.equal(await toasts(page).count(), 0);
    assert.equal(await page.getByText("Network connection failed.", { exact: false }).count(), 1);
    // Back to the remote: a sync failing now is told by the window again.
    await button("Back to Remote").click();
    await shell.emit("git-sync-end", { ok: false, message: UNREACHABLE });
    await toasts(page).first().waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps the failure toast off Back to Remote at 960x680", async () => {
    const view = await mount({
      component: "tests/browser/fixtures/ToastWindows.tsx#WizardWithToasts",
      viewport: SMALL,
      commands: { set_language: { value: "ok" }, init_penlore: { hold: true }, sync_remote_init: { value: null } },
    });
    const { page, shell } = view;
    const button = (name) => page.getByRole("button", { name, exact: true });
    await setUpWithRemote(page);
    await shell.waitForCall("init_penlore");
    shell.release("init_penlore", {
      value: { success: true, steps: [{ name: "git", ok: true, message: "Git repository created" }], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: true },
    });
    await shell.waitForCall("sync_remote_init");
    await shell.emit("git-sync-end", { ok: false, message: `remote check failed: ${UNREACHABLE}` });
    await button("Back to Remote").waitFor();
    // The failure as the window's toast tells it, twice.
    for (let i = 0; i < 2; i++) {
      await page.evaluate((text) => window.__showToast(text, true, { cause: "sync" }), UNREACHABLE);
    }
    await page.locator(".plx-toast-count", { hasText: "×2" }).waitFor();
    await settledClearOf(page, ".plx-setup-actions button", { exactly: 1 });
    assert.deepEqual(await overlaps(page, page.locator(".plx-setup-actions button")), []);
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
