// The setup wizard in Chromium with the mock shell: a local setup with its
// live log, an HTTPS remote that needs no key and fails, an SSH remote with
// the key scan, generation and copy, and a failed setup call.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const { mount } = componentHarness();

const OK_RESULT = { success: true, steps: [{ name: "git", ok: true, message: "Git repository created" }], ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: false };

function key(path, extra = {}) {
  return { path, public_key: `ssh-ed25519 AAAA${path.length} ${path}`, source: "default_name", recommended: false, reason: `Found at ${path}`, encrypted: false, ...extra };
}

function mountWizard(commands = {}, viewport = undefined, locale = "en") {
  return mount({
    component: "src/pages/setup/SetupWizard.tsx",
    spies: ["onComplete"],
    viewport,
    locale,
    commands: { set_language: { value: "ok" }, init_penlore: { hold: true }, ...commands },
  });
}

const button = (page, name) => page.getByRole("button", { name, exact: true });

async function toEditors(page, { mode = "local", provider, url } = {}) {
  await button(page, "Continue").click();
  await page.getByText("Choose where to store your knowledge").first().waitFor();
  if (mode === "remote") {
    await page.getByRole("radio", { name: /Sync to Git remote/ }).click();
    await page.getByRole("radio", { name: provider, exact: true }).click();
    await page.locator(".plx-setup-input").fill(url);
  }
  await button(page, "Continue").click();
}

describe("setup wizard", () => {
  it("sets up locally: language at once, editors in ticking order, the log capped at 81, then enters", async () => {
    const view = await mountWizard();
    const { page, shell } = view;
    await page.getByRole("radio", { name: /中文/ }).click();
    await page.getByText("现在就选择语言吧", { exact: false }).waitFor();
    assert.deepEqual(shell.calls("set_language").map((c) => c.args), [{ lang: "zh" }]);
    await page.getByRole("radio", { name: /English/ }).click();
    await page.getByText("Pick your language now", { exact: false }).waitFor();

    await toEditors(page);
    await page.getByText("No editor selected — you can enable integrations later in Settings").waitFor();
    for (const name of ["Cursor", "Claude Code", "Cursor"]) await page.getByRole("checkbox", { name: new RegExp(`^${name}`) }).click();
    assert.equal(await page.getByText("No editor selected", { exact: false }).count(), 0);
    await button(page, "Set Up Penlore").click();

    const call = await shell.waitForCall("init_penlore");
    assert.deepEqual(call.args.request, { lang: "en", git_url: "", ssh_key_path: null, access_token: null, editors: ["claude"] });
    await page.getByText("Starting Penlore setup...").first().waitFor();
    for (let i = 0; i < 100; i++) await shell.emit("setup-init-progress", { step: `step-${i}`, status: i === 99 ? "running" : "ok", message: `Message ${i}` });
    await page.getByText("81 entries").waitFor();
    const entries = await page.locator(".plx-setup-log-entry .plx-setup-log-step").allTextContents();
    assert.equal(entries.length, 81);
    assert.equal(entries[0], "step-19");
    assert.equal(entries.at(-1), "step-99");
    assert.equal(await page.locator(".plx-setup-running-head .plx-setup-desc").textContent(), "Message 99");
    assert.ok(await page.locator(".plx-setup-log-body").evaluate((b) => b.scrollTop + b.clientHeight >= b.scrollHeight - 2), "the log shows its end");

    shell.release("init_penlore", { value: OK_RESULT });
    await page.getByText("You're all set!").first().waitFor();
    await page.getByText("Git repository created").waitFor();
    assert.equal(await page.locator(".plx-setup-deploy-key").count(), 0);
    await button(page, "Enter Penlore").click();
    await button(page, "Creating directories, initializing Git, configuring integrations...").waitFor();
    assert.ok(await button(page, "Creating directories, initializing Git, configuring integrations...").isDisabled());
    assert.deepEqual(await view.spyCalls("onComplete"), [{ name: "onComplete", args: [] }]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("skips the key step for an HTTPS remote and offers no way in when the setup fails", async () => {
    const view = await mountWizard();
    const { page, shell } = view;
    await button(page, "Continue").click();
    await page.getByRole("radio", { name: /Sync to Git remote/ }).click();
    assert.ok(await button(page, "Continue").isDisabled(), "no provider chosen yet");
    await page.getByRole("radio", { name: "GitLab", exact: true }).click();
    await page.getByText("Repo: 10GB · File: — · Free: 5GB").waitFor();
    assert.equal(await page.locator(".plx-setup-input").getAttribute("placeholder"), "git@gitlab.com:user/penlore-data.git");
    await page.locator(".plx-setup-input").fill("   ");
    assert.ok(await button(page, "Continue").isDisabled(), "a blank URL is no URL");
    await page.locator(".plx-setup-input").fill("  https://gitlab.com/u/data.git ");
    await button(page, "Continue").click();
    await page.getByText("Select editors to auto-save", { exact: false }).first().waitFor();
    assert.equal(shell.calls("scan_ssh_keys").length, 0);
    assert.deepEqual(await page.locator(".plx-setup-step span:last-child").allTextContents(), ["Welcome to Penlore", "Storage Mode", "Editor Integration"]);

    await button(page, "Set Up Penlore").click();
    const call = await shell.waitForCall("init_penlore");
    assert.deepEqual(call.args.request, { lang: "en", git_url: "https://gitlab.com/u/data.git", ssh_key_path: null, access_token: null, editors: [] });
    shell.release("init_penlore", {
      value: { success: false, steps: [{ name: "remote", ok: false, message: "Could not reach the remote" }], ssh_public_key: "ssh-ed25519 AAAA x", deploy_keys_url: null, needs_remote_sync: true },
    });
    await page.getByText("Could not reach the remote").waitFor();
    await page.getByText("make sure your SSH key is ready in the remote repository", { exact: false }).waitFor();
    assert.equal(await button(page, "Enter Penlore").count(), 0);
    assert.equal(await page.locator(".plx-setup-deploy-key").count(), 0, "a key without a deploy-keys page shows no panel");
    await button(page, "Try Again").click();
    await page.getByText("Choose a Git hosting platform").waitFor();
    assert.equal(await page.locator(".plx-setup-input").inputValue(), "  https://gitlab.com/u/data.git ", "the choices stay");
    assert.deepEqual(await view.spyCalls("onComplete"), []);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("scans for SSH keys, drops a superseded scan, generates a key when all are encrypted and copies only when the shell did", async () => {
    const view = await mountWizard({ scan_ssh_keys: { hold: true }, "plugin:clipboard-manager|write_text": { error: "no clipboard" } });
    const { page, shell } = view;
    await toEditors(page, { mode: "remote", provider: "GitHub", url: " git@github.com:u/data.git " });
    await shell.waitForCall("scan_ssh_keys");
    assert.deepEqual(shell.calls("scan_ssh_keys")[0].args, { gitUrl: "git@github.com:u/data.git" });
    assert.ok(await button(page, "Continue").isDisabled(), "Continue waits for the scan");
    shell.release("scan_ssh_keys", { value: { candidates: [], recommended_key_path: null, deploy_keys_url: "https://github.com/u/data/settings/keys" } });
    await page.getByText("No usable SSH public keys were found yet", { exact: false }).waitFor();

    // Two refreshes: the answer of the first arrives last and is dropped.
    await button(page, "Refresh").click();
    await button(page, "Refresh").click();
    await shell.waitForCall("scan_ssh_keys", 3);
    const encrypted = [key("/h/.ssh/id_ed25519", { encrypted: true }), key("/h/.ssh/id_rsa", { encrypted: true })];
    shell.release("scan_ssh_keys", { value: { candidates: [key("/h/.ssh/stale")], recommended_key_path: "/h/.ssh/stale", deploy_keys_url: null } });
    shell.release("scan_ssh_keys", { value: { candidates: encrypted, recommended_key_path: null, deploy_keys_url: "https://github.com/u/data/settings/keys" } });
    await page.getByText("All discovered SSH keys require a passphrase", { exact: false }).waitFor();
    assert.equal(await page.getByText("/h/.ssh/stale").count(), 0);
    assert.equal(await page.locator(".plx-setup-option:disabled").count(), 2);
    assert.ok(await button(page, "Continue").isDisabled());

    shell.answer("generate_ssh_key", { value: key("/h/.ssh/penlore_ed25519", { source: "generated", recommended: true, reason: "Generated for Penlore setup" }) });
    await button(page, "Generate new key").click();
    await page.getByText("Generated for Penlore setup").waitFor();
    assert.deepEqual(await page.locator(".plx-setup-option .plx-mono-text").allTextContents(), ["/h/.ssh/penlore_ed25519", "/h/.ssh/id_ed25519", "/h/.ssh/id_rsa"]);
    assert.equal(await page.getByText("Recommended", { exact: true }).count(), 1);
    assert.equal(await page.getByRole("radio", { checked: true }).count(), 1);
    await page.locator(".plx-setup-key-box").getByText("/h/.ssh/penlore_ed25519").waitFor();

    await button(page, "Copy").click();
    await page.getByText("Error: no clipboard").waitFor();
    assert.equal(await button(page, "Copied!").count(), 0);
    shell.answer("plugin:clipboard-manager|write_text", { value: null });
    await button(page, "Copy").click();
    await button(page, "Copied!").waitFor();
    assert.deepEqual(shell.calls("plugin:clipboard-manager|write_text").at(-1).args, { text: key("/h/.ssh/penlore_ed25519").public_key });
    await button(page, "Copy").waitFor();

    await button(page, "Continue").click();
    await button(page, "Back").click();
    await page.getByText("Choose an SSH key").first().waitFor();
    await button(page, "Continue").click();
    await button(page, "Set Up Penlore").click();
    const call = await shell.waitForCall("init_penlore");
    assert.equal(call.args.request.ssh_key_path, "/h/.ssh/penlore_ed25519");
    shell.answer("sync_remote_init", { value: null });
    shell.release("init_penlore", {
      // The result's page (a GitLab remote here) wins over the scan's.
      value: { success: true, steps: [], ssh_public_key: "ssh-ed25519 AAAA key", deploy_keys_url: "https://gitlab.com/u/data/-/settings/repository", needs_remote_sync: true },
    });
    // The result waits for the first sync with the remote.
    await shell.waitForCall("sync_remote_init");
    await page.getByText("Syncing with the remote repository...").first().waitFor();
    assert.equal(await button(page, "Enter Penlore").count(), 0);
    await shell.emit("git-sync-end", { ok: true, message: "Pushed to empty remote" });
    await page.locator(".plx-setup-panel").getByText("Penlore is ready and synced with your remote repository.").waitFor();
    await page.locator(".plx-setup-deploy-key pre", { hasText: "ssh-ed25519 AAAA key" }).waitFor();
    shell.answer("plugin:opener|open_url", { value: null });
    await button(page, "Open GitLab Deploy Keys").click();
    await shell.waitForCall("plugin:opener|open_url");
    assert.deepEqual(shell.calls("plugin:opener|open_url")[0].args, { url: "https://gitlab.com/u/data/-/settings/repository" });
    await button(page, "Enter Penlore").click();
    assert.deepEqual(await view.spyCalls("onComplete"), [{ name: "onComplete", args: [] }]);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("refuses a URL of none of git's forms, and shows a failed first sync with its details and the way back", async () => {
    const view = await mountWizard({ sync_remote_init: { value: null } });
    const { page, shell } = view;
    await button(page, "Continue").click();
    await page.getByRole("radio", { name: /Sync to Git remote/ }).click();
    await page.getByRole("radio", { name: "Other / Self-hosted", exact: true }).click();
    await page.locator(".plx-setup-input").fill("::not a remote::");
    await page.getByText("Penlore syncs over SSH, HTTPS, git:// and file:// addresses and local paths only.").waitFor();
    assert.ok(await button(page, "Continue").isDisabled());
    await page.locator(".plx-setup-input").fill("https://git.example.org/u/data.git");
    await button(page, "Continue").click();
    await button(page, "Set Up Penlore").click();
    await shell.waitForCall("init_penlore");
    shell.release("init_penlore", { value: { ...OK_RESULT, needs_remote_sync: true } });
    await shell.waitForCall("sync_remote_init");
    const output = "fatal: unable to access 'https://git.example.org/u/data.git/': Could not resolve host: git.example.org";
    await shell.emit("git-sync-end", {
      ok: false,
      message: `remote check failed: Network connection failed. Check the network connection or proxy settings. Details: ${output}`,
    });
    await page.getByText("Set up, but the first sync failed").first().waitFor();
    // The left column tells the same outcome as the result beside it.
    const sidebar = page.locator(".plx-setup-sidebar");
    assert.equal(await sidebar.locator(".plx-setup-title").textContent(), "Set up, but the first sync failed");
    assert.equal(await sidebar.getByText("You're all set!").count(), 0);
    assert.equal(await sidebar.getByText("Start capturing your knowledge", { exact: false }).count(), 0);
    await page.getByText("remote check failed: Network connection failed. Check the network connection or proxy settings.").waitFor();
    assert.equal(await page.getByText(output).count(), 0, "git's output waits behind Details");
    await button(page, "Details").click();
    await page.getByText(output).waitFor();
    await button(page, "Back to Remote").click();
    await page.getByText("Choose a Git hosting platform").waitFor();
    assert.equal(await page.locator(".plx-setup-input").inputValue(), "https://git.example.org/u/data.git");
    assert.deepEqual(await view.spyCalls("onComplete"), []);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("keeps offering a key generated for a mistyped host once the host is corrected", async () => {
    const none = { candidates: [], recommended_key_path: null, deploy_keys_url: null };
    const view = await mountWizard({ scan_ssh_keys: { value: none } });
    const { page, shell } = view;
    await toEditors(page, { mode: "remote", provider: "GitHub", url: "git@gihtub.com:u/data.git" });
    await page.getByText("No usable SSH public keys were found yet", { exact: false }).waitFor();
    const generated = key("/h/.ssh/penlore_gihtub_ed25519", { source: "generated", recommended: true, reason: "Generated for Penlore setup" });
    shell.answer("generate_ssh_key", { value: generated });
    await button(page, "Generate new key").click();
    await page.getByText("Generated for Penlore setup").waitFor();

    await button(page, "Back").click();
    await page.locator(".plx-setup-input").fill("git@github.com:u/data.git");
    const found = key("/h/.ssh/id_rsa", { recommended: true });
    shell.answer("scan_ssh_keys", { value: { candidates: [found], recommended_key_path: found.path, deploy_keys_url: null } });
    await button(page, "Continue").click();
    await page.getByText("Choose an SSH key").first().waitFor();
    await page.locator(".plx-setup-option .plx-mono-text", { hasText: found.path }).waitFor();
    assert.deepEqual(await page.locator(".plx-setup-option .plx-mono-text").allTextContents(), [generated.path, found.path]);
    assert.deepEqual(shell.calls("scan_ssh_keys").at(-1).args, { gitUrl: "git@github.com:u/data.git" });

    // A scan that finds nothing for the corrected host still offers it, chosen.
    shell.answer("scan_ssh_keys", { value: none });
    await button(page, "Refresh").click();
    await shell.waitForCall("scan_ssh_keys", 3);
    await page.locator(".plx-setup-option .plx-mono-text", { hasText: found.path }).waitFor({ state: "detached" });
    assert.equal(await page.getByText("No usable SSH public keys were found yet", { exact: false }).count(), 0);
    assert.deepEqual(await page.locator(".plx-setup-option .plx-mono-text").allTextContents(), [generated.path]);
    await page.locator(".plx-setup-key-box").getByText(generated.path).waitFor();
    await button(page, "Continue").click();
    await button(page, "Set Up Penlore").click();
    const call = await shell.waitForCall("init_penlore");
    assert.equal(call.args.request.ssh_key_path, generated.path);
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("fits the SSH path's last screen at 960x680 and 800x600: the page scrolls and Enter Penlore is reachable", async () => {
    const scan = { candidates: [key("/h/.ssh/id_ed25519", { recommended: true })], recommended_key_path: "/h/.ssh/id_ed25519", deploy_keys_url: "https://github.com/u/data/settings/keys" };
    const view = await mountWizard({ scan_ssh_keys: { value: scan }, sync_remote_init: { value: null } }, { width: 960, height: 680 });
    const { page, shell } = view;
    await toEditors(page, { mode: "remote", provider: "GitHub", url: "git@github.com:u/data.git" });
    await page.getByText("Choose an SSH key").first().waitFor();
    await button(page, "Continue").click();
    await button(page, "Set Up Penlore").click();
    await shell.waitForCall("init_penlore");
    shell.release("init_penlore", {
      value: {
        ...OK_RESULT,
        // What a real SSH setup lists.
        steps: ["git_init", "ssh_key", "config", "remote", "directories", "claude", "commit", "tracking"].map((name) => ({ name, ok: true, message: `${name} done` })),
        ssh_public_key: `ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI${"x".repeat(43)} penlore@machine`,
        deploy_keys_url: "https://github.com/u/data/settings/keys",
        needs_remote_sync: true,
      },
    });
    await shell.waitForCall("sync_remote_init");
    await shell.emit("git-sync-end", { ok: true, message: "Synced with remote" });
    await button(page, "Enter Penlore").waitFor();
    // As in the window: the wizard fills a frame of the window's height.
    await page.evaluate(() => {
      for (let el = document.querySelector(".plx-setup").parentElement; el; el = el.parentElement) {
        el.style.height = "100%";
        el.style.overflow = "hidden";
      }
    });
    for (const size of [{ width: 960, height: 680 }, { width: 800, height: 600 }]) {
      await page.setViewportSize(size);
      const placed = await page.evaluate(() => {
        const scroller = document.querySelector(".plx-setup");
        scroller.scrollTop = 0;
        const top = document.querySelector(".plx-setup-card").getBoundingClientRect().top;
        scroller.scrollTop = scroller.scrollHeight;
        const card = document.querySelector(".plx-setup-card").getBoundingClientRect();
        const enter = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Enter Penlore").getBoundingClientRect();
        return {
          cardStartsInView: top >= 0,
          enterInCard: enter.top >= card.top && enter.bottom <= card.bottom + 0.5,
          enterInView: enter.top >= 0 && enter.bottom <= innerHeight + 0.5,
        };
      });
      assert.deepEqual(placed, { cardStartsInView: true, enterInCard: true, enterInView: true }, `${size.width}x${size.height}`);
    }
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("shows a failed setup call with Try Again, which leads back to the editors of a local setup", async () => {
    const view = await mountWizard({ init_penlore: { error: "Penlore is already initialized" } });
    const { page } = view;
    await toEditors(page);
    await button(page, "Set Up Penlore").click();
    await page.getByText("Penlore is already initialized").waitFor();
    assert.equal(await page.locator(".plx-setup-result-title").textContent(), "Setup Failed");
    await button(page, "Try Again").click();
    await button(page, "Set Up Penlore").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("tells a setup's steps and its way out in Chinese, the desktop's words and an error it passes on", async () => {
    const view = await mountWizard({}, undefined, "zh");
    const { page, shell } = view;
    await button(page, "继续").click();
    await button(page, "继续").click();
    await button(page, "配置 Penlore").click();
    await shell.waitForCall("init_penlore");
    const steps = [
      { name: "git_init", ok: true, message: "Git repository initialized" },
      { name: "config", ok: true, message: "Configuration saved" },
      { name: "directories", ok: true, message: "Directory structure created" },
      { name: "commit", ok: false, message: "Commit failed: cannot lock ref 'HEAD'" },
    ];
    shell.release("init_penlore", { value: { success: false, steps, ssh_public_key: null, deploy_keys_url: null, needs_remote_sync: false } });
    await page.getByText("配置失败").first().waitFor();
    assert.deepEqual(await page.locator(".plx-setup-results li span").allTextContents(), [
      "Git 仓库已初始化",
      "配置已保存",
      "目录结构已创建",
      "提交失败：cannot lock ref 'HEAD'",
    ]);
    await page.locator(".plx-setup-done").getByText("初始化没有完成。请查看下方失败的步骤后重试。").waitFor();
    await button(page, "重新开始").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
