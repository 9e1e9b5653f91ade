// End-to-end tests of the clipboard watcher: the real application watches
// the real X11 CLIPBOARD while `xclip` puts texts and PNG images on it, and
// the tray's clipboard item shows the watcher's real state.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { deflateSync } from "node:zlib";
import {
  busNameOf,
  clickTrayItem,
  copyForVerdict,
  envWithHome,
  freshHome,
  listFiles,
  PENLORE,
  prepareRepository,
  programEnd,
  putOnClipboard,
  releaseClipboard,
  removeHome,
  startApp,
  trayMenu,
  until,
  watchClipboard,
  windowState,
} from "./support.mjs";

// --- PNG files made here: 8-bit RGBA, rows from a function of (x, y).

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 4 + 1);
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), row + 1 + x * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 1 })), chunk("IEND", Buffer.alloc(0))]);
}

function clipFiles(root) {
  const clips = join(root, "clips");
  return existsSync(clips) ? listFiles(clips).map((p) => relative(root, p)).sort() : [];
}

describe("the clipboard watcher in the real application", () => {
  let app;
  let root;
  let saved;

  before(async () => {
    app = await startApp({ repository: true });
    root = join(app.home, ".penlore");
    saved = await watchClipboard(app);
  });

  after(async () => {
    releaseClipboard();
    await app?.stop();
  });

  it("stores a copied text and announces it", async () => {
    putOnClipboard(app.home, "thirty characters of real text");
    const events = await until("clipboard-saved", async () => ((await saved()).length >= 1 ? saved() : null));
    assert.equal(events[0].saved, true);
    assert.equal(events[0].preview, "thirty characters of real text");
    assert.match(events[0].path, /^clips\/\d{4}-\d{2}-\d{2}\/\d{2}-\d{2}-\d{2}-thirty_characters_of_real_text\.md$/);
    assert.ok(readFileSync(join(root, events[0].path), "utf8").endsWith("\n\nthirty characters of real text\n"));
  });

  it("passes over a token", async () => {
    const before = clipFiles(root);
    assert.equal(await copyForVerdict(app, saved, "ghp_0123456789abcdefghijABCDEFGHIJ012345"), "secret");
    assert.deepEqual(clipFiles(root), before);
  });

  // The watcher reads each secret; the marker after them is stored, the
  // secrets never.
  it("passes over private keys, service passwords and provider keys", async () => {
    const secrets = [
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n-----END OPENSSH PRIVATE KEY-----\n",
      "postgres://admin:PgPassw0rd42@db.internal:5432/app",
      "maps key AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY",
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
    ];
    const before = (await saved()).length;
    for (const secret of secrets) assert.equal(await copyForVerdict(app, saved, secret), "secret", secret);
    assert.equal(await copyForVerdict(app, saved, "the marker after the secrets"), "kept");
    const events = await saved();
    assert.deepEqual(events.slice(before).map((e) => e.preview), ["the marker after the secrets"]);
    for (const file of clipFiles(root)) {
      const text = readFileSync(join(root, file), "utf8");
      for (const needle of ["PRIVATE KEY", "PgPassw0rd42", "AIzaSy", "eyJhbGci"]) assert.ok(!text.includes(needle), `${file}: ${needle}`);
    }
  });

  it("passes over a text larger than a clip may be, with one log line naming its size", async () => {
    const before = (await saved()).length;
    const huge = "0123456789abcdef".repeat((12 << 20) / 16);
    putOnClipboard(app.home, huge);
    const log = join(app.home, ".local/share/app.penlore.desktop/logs/penlore.log");
    const line = `clipboard text skipped: ${huge.length} bytes, more than the 8388608 bytes a clip may hold`;
    await until("the log line", () => existsSync(log) && readFileSync(log, "utf8").includes(line));
    putOnClipboard(app.home, "the text after the large one");
    const events = await until("the next text", async () => ((await saved()).length > before ? saved() : null));
    assert.deepEqual(events.slice(before).map((e) => e.preview), ["the text after the large one"]);
    assert.equal(readFileSync(log, "utf8").split(line).length - 1, 1);
  });

  it("passes over an image offer larger than a screenshot may be, with a log line naming its size", async () => {
    const huge = Buffer.alloc(70 << 20, 0x41);
    putOnClipboard(app.home, huge, "image/png");
    const log = join(app.home, ".local/share/app.penlore.desktop/logs/penlore.log");
    const line = `clipboard image skipped: ${huge.length} bytes, more than the 67108864 bytes a screenshot may hold`;
    await until("the log line", () => existsSync(log) && readFileSync(log, "utf8").includes(line));
  });

  it("answers the page's read of the clipboard's text once its owner gives it", async () => {
    // Short enough for the watcher to pass over: no clip, no event.
    putOnClipboard(app.home, "page reads it");
    await until("the page's read", async () => {
      const answer = await app.driver.call("plugin:clipboard-manager|read_text", {});
      return answer.ok && answer.value === "page reads it";
    });
  });

  it("stores copied PNG images as screenshot pairs, also two whose first and last rows agree", async () => {
    const before = (await saved()).length;
    const frame = (x, y) => (y < 40 || y >= 760 ? [30, 30, 30, 255] : null);
    const first = png(1280, 800, (x, y) => frame(x, y) ?? [x % 256, y % 256, 120, 255]);
    const second = png(1280, 800, (x, y) => frame(x, y) ?? [y % 256, x % 256, 60, 255]);
    putOnClipboard(app.home, first, "image/png");
    await until("the first screenshot", async () => (await saved()).length >= before + 1);
    putOnClipboard(app.home, second, "image/png");
    const events = await until("the second screenshot", async () =>
      ((await saved()).length >= before + 2 ? saved() : null));
    const shots = events.slice(before);
    for (const shot of shots) {
      assert.equal(shot.preview, "Screenshot 1280x800");
      const md = readFileSync(join(root, shot.path), "utf8");
      const image = /!\[screenshot\]\((.+\.png)\)/.exec(md)[1];
      assert.ok(existsSync(join(root, shot.path, "..", image)), image);
      assert.match(md, /\nsource: clipboard-image\nwidth: 1280\nheight: 800\n/);
    }
    assert.notEqual(shots[0].path, shots[1].path);
  });
});

describe("the tray's clipboard item", () => {
  it("reads the watcher's real state", async () => {
    const home = freshHome();
    const root = prepareRepository(home);
    writeFileSync(join(root, ".metadata", "desktop_settings.toml"), "autostart = false\nclipboard_autostart = true\n");
    const app = spawn(PENLORE, [], { env: envWithHome(home), stdio: ["ignore", "ignore", "inherit"] });
    const exited = new Promise((resolve) => app.once("exit", resolve));
    try {
      const bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
      const label = () => trayMenu(bus).find((i) => i.id && i.label.startsWith("Clipboard"))?.label;
      // The item shows the setting until the watcher, one second after
      // start-up, starts and announces it; its first read of the clipboard
      // tells that it runs.
      const held = putOnClipboard(home, "a text the watcher reads at its start");
      await until("the watcher's start", () => held.answered() >= 1);
      await until("the item on", () => label() === "Clipboard: ON");
      clickTrayItem(bus, "Clipboard: ON");
      await until("the item off", () => label() === "Clipboard: OFF");
      // A start from the tray goes through the clipboard page, which asks for
      // consent first in a fresh home: nothing is watched meanwhile (the
      // clipboard page's own test follows the notice through).
      clickTrayItem(bus, "Clipboard: OFF");
      await until("the main window brought up", () => windowState("Penlore", app.pid) === "viewable");
      assert.equal(label(), "Clipboard: OFF");
    } finally {
      releaseClipboard();
      app.kill();
      // The program writes into its home until it has ended.
      await programEnd({ pid: app.pid, exited, home }, "SIGTERM");
      await removeHome(home);
    }
  });
});
