// The page-test tools themselves: the component harness on the Vite dev
// server and the mock shell.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { componentHarness } from "./support/browser.mjs";

const components = componentHarness();

// Sends one request through the page's bridge protocol and returns the answer.
function request(page, cmd, args = {}) {
  return page.evaluate(
    ([cmd, args]) =>
      new Promise((resolve) => {
        const id = Math.floor(Math.random() * 1e9);
        window.addEventListener("penlore:response", function onResponse(e) {
          const m = JSON.parse(e.detail);
          if (m.id !== id) return;
          window.removeEventListener("penlore:response", onResponse);
          resolve({ ok: m.ok, value: m.value, error: m.error });
        });
        window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args }) }));
      }),
    [cmd, args],
  );
}

describe("the component harness", () => {
  it("mounts a component by name in the chosen language and theme, with spies and new props", async () => {
    const view = await components.mount({
      component: "tests/browser/fixtures/FoundationSample.tsx",
      props: { label: "first" },
      spies: ["onPick"],
      locale: "zh",
      theme: "light",
    });
    const { page } = view;
    assert.equal(await page.textContent("h1"), "设置");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.getAttribute("html", "data-mantine-color-scheme"), "light");
    await page.click("button");
    assert.deepEqual(await view.spyCalls("onPick"), [{ name: "onPick", args: ["first"] }]);
    await page.getByText("已复制").waitFor();
    await view.setProps({ label: "second" });
    assert.equal(await page.textContent("[data-testid=label]"), "second");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("draws icons through the wrapper with the token classes", async () => {
    const view = await components.mount({
      component: "tests/browser/fixtures/IconSample.tsx",
      props: { title: "Starred", tone: "accent", size: "lg", turn: true, fill: "currentColor" },
    });
    const icon = view.page.locator("svg.plx-icon");
    assert.equal(await icon.getAttribute("role"), "img");
    assert.equal(await icon.getAttribute("aria-label"), "Starred");
    assert.equal(await icon.getAttribute("data-filled"), "true");
    const classes = (await icon.getAttribute("class")).split(" ");
    for (const name of ["plx-icon-size-lg", "plx-icon-tone-accent", "plx-icon-turn"]) assert.ok(classes.includes(name), name);
    const size = await icon.evaluate((e) => [getComputedStyle(e).width, getComputedStyle(e).height]);
    assert.deepEqual(size, ["20px", "20px"]);
    await view.close();
  });
});

describe("the mock shell", () => {
  it("answers with values, errors, delays and held answers, and records every call", async () => {
    const view = await components.mount({
      component: "tests/browser/fixtures/IconSample.tsx",
      commands: {
        get_branch: { value: "main" },
        set_branch: { error: "Branch exists" },
        sync_to_git: { delay: 50, value: "Pushed" },
        read_file: ({ filePath }) => ({ value: `# ${filePath}` }),
        init_penlore: { hold: true },
      },
    });
    const { page, shell } = view;
    assert.deepEqual(await request(page, "get_branch"), { ok: true, value: "main", error: undefined });
    assert.deepEqual(await request(page, "set_branch", { name: "x" }), { ok: false, value: undefined, error: "Branch exists" });
    assert.deepEqual((await request(page, "sync_to_git")).value, "Pushed");
    assert.deepEqual((await request(page, "read_file", { filePath: "notes/a.md" })).value, "# notes/a.md");
    assert.equal((await request(page, "no_such")).error, "Command no_such not found");
    const held = request(page, "init_penlore", { request: {} });
    await shell.waitForCall("init_penlore");
    shell.release("init_penlore", { value: { success: true } });
    assert.deepEqual((await held).value, { success: true });
    assert.deepEqual(shell.calls("read_file"), [{ cmd: "read_file", args: { filePath: "notes/a.md" } }]);
    await view.close();
  });

  it("gives listen ids per event and delivers emitted events to them", async () => {
    const view = await components.mount({ component: "tests/browser/fixtures/IconSample.tsx" });
    const { page, shell } = view;
    const a = (await request(page, "plugin:event|listen", { event: "files-changed", target: { kind: "Any" } })).value;
    const b = (await request(page, "plugin:event|listen", { event: "git-sync-end", target: { kind: "Any" } })).value;
    assert.deepEqual(shell.listeners("files-changed"), [a]);
    assert.deepEqual(shell.listeners("git-sync-end"), [b]);
    const seen = page.evaluate(
      () =>
        new Promise((resolve) =>
          window.addEventListener("penlore:event", (e) => resolve(JSON.parse(e.detail)), { once: true }),
        ),
    );
    await shell.emit("files-changed", { folder: "notes" });
    assert.deepEqual(await seen, { event: "files-changed", payload: { folder: "notes" }, handlers: [a] });
    await request(page, "plugin:event|unlisten", { event: "files-changed", eventId: a });
    assert.deepEqual(shell.listeners("files-changed"), []);
    await page.reload();
    await page.waitForSelector("#root[data-harness-ready='true']", { state: "attached" });
    assert.deepEqual(shell.listeners("git-sync-end"), [], "a reloaded page starts without listeners");
    assert.deepEqual(shell.calls("__new_document"), []);
    await view.close();
  });
});
