// End-to-end test of the secret detector with the real clipboard watcher:
// one secret of each family is copied on the real X11 CLIPBOARD, then an
// ordinary text that looks like one. No secret reaches a clip file, the
// history, the index or the application's log; the ordinary text is kept.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { appLogLines, appLogPath, copyForVerdict, listFiles, releaseClipboard, startApp, watchClipboard } from "./support.mjs";

// Each copied text, and the part of it that must never be kept.
const SECRETS = [
  ["private key",
    "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: me@laptop\nPublic-Lines: 1\n" +
      "AAAAC3NzaC1lZDI1NTE5AAAAIOa3\nPrivate-Lines: 1\nAAAAIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi\n" +
      "Private-MAC: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n",
    "AAAAIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi"],
  // On one line, its line breaks escaped, as JSON and environment files keep it.
  ["private key",
    'SSH_KEY="-----BEGIN OPENSSH PRIVATE KEY-----\\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\\n' +
      'QyNTUxOQAAACBq3vT8mK2xR9pL4wN7cZ5yH1uE6sF0gJ3kD8bA2hV5mQAAAJgPz4kq8xQ7\\n-----END OPENSSH PRIVATE KEY-----"',
    "QyNTUxOQAAACBq3vT8mK2xR9pL4wN7cZ5yH1uE6sF0gJ3kD8bA2hV5mQ"],
  ["token", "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 for the staging app", "1a2B3c4D5e6F7g8H9i0JkLmNoPqR"],
  ["connection string",
    "DefaultEndpointsProtocol=https;AccountName=penlore;AccountKey=Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq==;",
    "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6"],
  ["credential file", "machine api.github.com login penlore password 0p3nS3sam3xyz", "0p3nS3sam3xyz"],
  ["password", "export DB_PASS=hunter2hunter2 # staging database", "hunter2hunter2"],
  ["secret in prose", "the wifi password is Tr0ub4dor&3 for the guests", "Tr0ub4dor&3"],
  ["password", 'var datadogToken string = "xcjga96cfu6vsdko4y4a8rcyblfbnb6iamtiulg1"', "xcjga96cfu6vsdko4y4a8rcyblfbnb6iamtiulg1"],
];
// Ordinary texts that name a secret without holding one: kept, in this order.
const ORDINARY = [
  "Step 3 of 5 - Password: choose at least 12 characters",
  'password = request.form.get("password")',
];

describe("the clipboard watcher and the secret detector", () => {
  let app;
  let root;
  let saved;
  let log;

  before(async () => {
    app = await startApp({ repository: true });
    root = join(app.home, ".penlore");
    log = appLogPath(app.home);
    saved = await watchClipboard(app);
  });

  after(async () => {
    releaseClipboard();
    await app?.stop();
  });

  it("keeps no secret of any family and keeps the ordinary texts", async () => {
    // Each copy's verdict before the next copy.
    for (const [family, text] of SECRETS) assert.equal(await copyForVerdict(app, saved, text), "secret", family);
    for (const text of ORDINARY) assert.equal(await copyForVerdict(app, saved, text), "kept", text);
    const events = await saved();
    assert.deepEqual(events.map((e) => e.preview), ORDINARY);
    const paths = events.map((e) => e.path).sort();

    // The clip files: the ordinary texts alone.
    const clips = existsSync(join(root, "clips")) ? listFiles(join(root, "clips")) : [];
    assert.deepEqual(clips.map((p) => relative(root, p)).sort(), paths);
    for (const [i, text] of ORDINARY.entries()) {
      assert.ok(readFileSync(join(root, events[i].path), "utf8").endsWith(`\n\n${text}\n`));
    }

    // The history the clipboard page lists.
    const history = await app.driver.call("list_files", { folder: "clips" });
    assert.equal(history.ok, true);
    assert.deepEqual(history.value.map((entry) => entry.path).sort(), paths);

    // The index.
    for (const [, , hidden] of SECRETS) {
      const found = await app.driver.call("search_all", { query: hidden, typeFilter: null, limit: 30 });
      assert.equal(found.ok, true);
      assert.deepEqual(found.value, [], hidden);
    }
    const ordinary = await app.driver.call("search_all", { query: "choose at least", typeFilter: null, limit: 30 });
    assert.deepEqual(ordinary.value.map((hit) => hit.file_path), [events[0].path]);
    const code = await app.driver.call("search_all", { query: "request", typeFilter: null, limit: 30 });
    assert.deepEqual(code.value.map((hit) => hit.file_path), [events[1].path]);

    // The log tells why each copy is missing, by family, without a word of
    // it, and is the user's alone.
    const lines = appLogLines(app.home, "clipboard text passed over: it holds a secret");
    assert.deepEqual(lines.map((line) => /\(([^)]+)\)$/.exec(line)[1]), SECRETS.map(([family]) => family));
    const text = readFileSync(log, "utf8");
    for (const [, , hidden] of SECRETS) assert.ok(!text.includes(hidden), hidden);
    assert.equal(statSync(log).mode & 0o777, 0o600);
  });
});
