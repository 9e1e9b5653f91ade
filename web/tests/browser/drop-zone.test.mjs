// Files dropped on the main window: the overlay's choices, opening in place
// through the root view, imports and their result card.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, mountComponent, startHarness } from "./support/browser.mjs";
import { DEFAULT_SETTINGS as SETTINGS, REPOSITORY_STATUS as STATUS } from "./support/records.mjs";

let browser;
let harness;

before(async () => {
  [browser, harness] = await Promise.all([launchBrowser(), startHarness()]);
});

after(async () => {
  await browser?.close();
  await harness?.close();
});

async function mountWindow(commands = {}) {
  const view = await mountComponent(browser, harness.base, {
    component: "tests/browser/fixtures/RootViewProbe.tsx",
    commands: { get_status: { value: STATUS }, get_settings: { value: SETTINGS }, ...commands },
  });
  await view.shell.waitForListener("window-file-drop");
  await view.page.waitForSelector(".plx-app-page-mount[data-active='true']");
  const drop = (paths, errors = []) => view.shell.emit("window-file-drop", { paths, errors });
  return { ...view, drop };
}

const overlay = (page) => page.locator("[data-testid='drop-overlay']");
const actions = (page) => page.locator(".plx-drop-action").evaluateAll((l) => l.map((e) => e.dataset.action));

describe("drop overlay", () => {
  it("offers open in place for one text file only, names the size limit and can be cancelled", async () => {
    const view = await mountWindow({ get_settings: { value: { ...SETTINGS, import_file_size_limit_kb: 500 } } });
    const { page, shell, drop } = view;
    await shell.waitForCall("get_settings");

    await shell.emit("window-file-drag-enter");
    await page.getByText("Drop files to choose a mode").waitFor();
    await shell.emit("window-file-drag-leave");
    await overlay(page).waitFor({ state: "detached" });

    await drop(["/home/u/Docs/NOTES.MD"]);
    await page.getByText("NOTES.MD", { exact: true }).waitFor();
    assert.deepEqual(await actions(page), ["open", "import"]);
    assert.equal(await page.getAttribute(".plx-drop-actions", "data-columns"), "2");
    await page.getByText("Single imported files are limited to 500 KB; larger files are rejected.").waitFor();
    // A leave after the drop keeps the overlay.
    await shell.emit("window-file-drag-leave");
    await shell.settled();
    assert.equal(await overlay(page).count(), 1);

    for (const [paths, errors, title] of [
      [["/tmp/paper.pdf"], [], "paper.pdf"],
      [["/tmp/a.md", "/tmp/b.md"], [], "2 files selected"],
      [["/tmp/a.md"], ["File name is not valid UTF-8: /tmp/caf\uFFFD.md"], "2 files selected"],
    ]) {
      await drop(paths, errors);
      await shell.settled();
      await page.getByText(title, { exact: true }).waitFor();
      assert.deepEqual(await actions(page), ["import"], title);
    }

    // A click on the layer outside the card cancels; a click inside does not.
    await page.click(".plx-drop-summary");
    assert.equal(await overlay(page).count(), 1);
    await page.mouse.click(5, 5);
    await overlay(page).waitFor({ state: "detached" });
    await drop(["/tmp/a.md"]);
    await page.click(".plx-drop-head .plx-icon-button");
    await overlay(page).waitFor({ state: "detached" });
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("opens one file in place, and keeps the drop with an error toast when it cannot", async () => {
    const view = await mountWindow({
      classify_external_open_target: ({ filePath }) =>
        filePath === "/tmp/gone.md"
          ? { error: "No such file or directory" }
          : { value: { kind: "external-file", page: "external-files", root: null, rel_path: null, file_path: filePath } },
    });
    const { page, drop } = view;

    await drop(["/tmp/gone.md"]);
    await page.click("[data-action='open']");
    await page.getByText("Open failed: No such file or directory").waitFor();
    // The open ends after its toast: the drop stays, offered for import again.
    await page.locator("[data-action='import']:enabled").waitFor();
    assert.equal(await overlay(page).count(), 1);
    assert.equal(await page.getByText("gone.md", { exact: true }).count(), 1);

    await drop(["/tmp/here.md"]);
    await page.getByText("here.md", { exact: true }).waitFor();
    await page.click("[data-action='open']");
    await overlay(page).waitFor({ state: "detached" });
    await page.waitForSelector(".plx-app-page-mount[data-active='true'][data-page-id='external-files']");
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  it("imports, shows each result for its own five seconds and leads to the imports page", async () => {
    const results = [
      { success: false, errors: ["big.iso: File too large"], imported: [
        { original_name: "a.md", dest_path: "imports/docs/a.md", category: "Markdown", size: 1536 },
        { original_name: "p.png", dest_path: "clips/p.png", category: "Image", size: 200 },
      ] },
      { success: true, errors: [], imported: [
        { original_name: "c.py", dest_path: "imports/code/c.py", category: "Code", size: 3 * 1024 * 1024 },
      ] },
    ];
    const view = await mountWindow({ import_files: { hold: true } });
    const { page, shell, drop } = view;
    await page.clock.install();

    await drop(["/tmp/a.md", "/tmp/p.png", "/tmp/big.iso"]);
    await page.click("[data-action='import']");
    await shell.waitForCall("import_files");
    assert.deepEqual(shell.calls("import_files")[0].args, { paths: ["/tmp/a.md", "/tmp/p.png", "/tmp/big.iso"] });
    assert.equal(await page.isDisabled("[data-action='import']"), true);
    shell.release("import_files", { value: results[0] });
    const card = page.locator("[data-testid='import-result']");
    await card.getByText("Imported 2 files").waitFor();
    assert.equal(await card.locator(".plx-drop-result-row").count(), 3);
    assert.equal(await card.locator(".plx-drop-result-head .plx-icon-tone-danger").count(), 1);
    assert.deepEqual(await card.locator(".plx-drop-result-size").allTextContents(), ["1.5 KB", "200 B"]);
    await card.getByText("→ imports/docs/a.md").waitFor();
    await page.waitForSelector(".plx-app-page-mount[data-active='true'][data-page-id='imports']");

    // A second result three seconds later stays for its own five seconds.
    await page.clock.runFor(3000);
    await drop(["/tmp/c.py"]);
    await page.click("[data-action='import']");
    await shell.waitForCall("import_files", 2);
    shell.release("import_files", { value: results[1] });
    await card.getByText("Imported 1 file").waitFor();
    assert.equal(await card.locator(".plx-drop-result-head .plx-icon-tone-success").count(), 1);
    await page.clock.runFor(3000);
    assert.equal(await card.count(), 1);
    await page.clock.runFor(2100);
    await card.waitFor({ state: "detached" });

    // A failing import and a drop of nothing usable each leave an "Import failed" card.
    await drop(["/tmp/x.md"]);
    await page.click("[data-action='import']");
    await shell.waitForCall("import_files", 3);
    shell.release("import_files", { error: "Penlore not initialized" });
    await card.getByText("Import failed").waitFor();
    await card.getByText("Penlore not initialized").waitFor();
    await page.click(".plx-drop-result-head .plx-icon-button");
    await drop([], ["Not a local file: https://example.com/x (not a file URL)"]);
    await card.getByText("Not a local file: https://example.com/x (not a file URL)").waitFor();
    assert.deepEqual(view.errors, []);
    await view.close();
  });
});
