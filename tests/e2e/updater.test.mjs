// The self-update in the real application: a copy of the program in a
// folder of its own, pointed (through the test-only overrides honoured under
// the automation switch) at an HTTPS server on 127.0.0.1 with a certificate
// authority made here and at a minisign key made here. A tampered package is
// refused and leaves the file as it was; a signed build replaces the file
// and the program restarts into it. Screenshots of the update area in both
// themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PENLORE, screenshotThemes, startApp, until, windowState } from "./support.mjs";

const PLATFORM = "linux-x86_64";
const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;

// A certificate authority, a server certificate for 127.0.0.1 signed by it,
// and `openssl s_server -WWW` serving `www` over HTTPS.
async function startHttpsServer(dir) {
  const www = join(dir, "www");
  mkdirSync(www);
  const openssl = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "ca.key",
    "-out", "ca.pem", "-days", "2", "-subj", "/CN=Penlore Test CA");
  openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "server.key",
    "-out", "server.csr", "-subj", "/CN=127.0.0.1");
  writeFileSync(join(dir, "server.ext"), "subjectAltName=IP:127.0.0.1\n");
  openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "server.ext");
  const server = spawn("openssl", ["s_server", "-accept", "127.0.0.1:0", "-cert", join(dir, "server.pem"),
    "-key", join(dir, "server.key"), "-WWW"], { cwd: www, stdio: ["ignore", "pipe", "ignore"] });
  let printed = "";
  server.stdout.on("data", (chunk) => { printed += chunk; });
  const port = await until("the HTTPS server", () => /ACCEPT 127\.0\.0\.1:(\d+)/.exec(printed)?.[1], 20000);
  return { server, www, caFile: join(dir, "ca.pem"), url: (name) => `https://127.0.0.1:${port}/${name}` };
}

function nextPatch(version) {
  const [major, minor, patch] = version.split(".").map(Number);
  return `${major}.${minor}.${patch + 1}`;
}

describe("self-update in the real application", () => {
  let work;
  let https;
  let app;
  let driver;
  let appFile;
  let original;
  let signedBuild;
  let current;
  let next;

  const js = (script) => driver.execute(script);
  const areaText = () => js(`return document.querySelector(".plx-settings-update")?.textContent ?? null`);
  const showSettings = async () => {
    await until("the sidebar", () => js(`return document.querySelector(".plx-sidebar-item[data-page-id='settings']") !== null`));
    await js(`document.querySelector(".plx-sidebar-item[data-page-id='settings']").click()`);
    await until("the settings page", () =>
      js(`return document.querySelector("${mount("settings")}[data-active='true'] [data-page='settings']") !== null`));
  };
  const clickButton = (text) =>
    js(`[...document.querySelectorAll(".plx-settings-update button")].find((b) => b.textContent.includes(${JSON.stringify(text)})).click()`);
  const checkShowsAvailable = async () => {
    await until("the update check button", async () => (await areaText())?.includes("Check for Updates"));
    await clickButton("Check for Updates");
    await until("the offered version", async () => (await areaText())?.includes(`New version v${next} available`));
  };
  // Serves a manifest of `next` whose package is `served` and whose signature is that of the signed build.
  const publish = (served) => {
    const signature = readFileSync(join(https.www, "penlore-signed.minisig"));
    writeFileSync(join(https.www, "latest.json"), JSON.stringify({
      version: next,
      notes: "A test build",
      pub_date: "2026-12-13T00:00:00Z",
      platforms: { [PLATFORM]: { url: https.url(served), signature: signature.toString("base64") } },
    }));
  };
  const appFolder = () => readdirSync(join(work, "app")).sort();

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "penlore-e2e-update-"));
    https = await startHttpsServer(work);

    mkdirSync(join(work, "app"));
    appFile = join(work, "app", "penlore-desktop");
    copyFileSync(PENLORE, appFile);
    chmodSync(appFile, 0o755);
    original = readFileSync(appFile);
    current = /^penlore-desktop (\S+)$/m.exec(execFileSync(appFile, ["--version"]).toString())[1];
    next = nextPatch(current);

    // The signed build (this program with bytes of its own after its end, so
    // that the file in place tells which one it is) and a tampered copy of
    // it (one byte changed).
    signedBuild = Buffer.concat([original, Buffer.from(`\n# penlore ${next} test build\n`)]);
    writeFileSync(join(https.www, "penlore-signed"), signedBuild);
    const tampered = Buffer.from(signedBuild);
    tampered[tampered.length - 1] ^= 0xff;
    writeFileSync(join(https.www, "penlore-tampered"), tampered);

    // A key pair made now, without a password; nothing is kept afterwards.
    const keys = join(work, "keys");
    mkdirSync(keys);
    execFileSync("minisign", ["-G", "-W", "-p", join(keys, "key.pub"), "-s", join(keys, "key.sec")], { stdio: "ignore" });
    execFileSync("minisign", ["-S", "-s", join(keys, "key.sec"), "-m", join(https.www, "penlore-signed"),
      "-t", `penlore ${next} ${PLATFORM}`], { stdio: "ignore" });
    const pubkey = readFileSync(join(keys, "key.pub")).toString("base64");

    publish("penlore-signed");
    app = await startApp({
      repository: true,
      binary: appFile,
      env: {
        PENLORE_TEST_UPDATER_ENDPOINT: https.url("latest.json"),
        PENLORE_TEST_UPDATER_PUBKEY: pubkey,
        PENLORE_TEST_UPDATER_CA_FILE: https.caFile,
      },
    });
    driver = app.driver;
    await showSettings();
  });

  after(async () => {
    try {
      await app?.stop();
    } finally {
      https?.server.kill();
      if (work) rmSync(work, { recursive: true, force: true });
    }
  });

  it("offers the signed build in both themes", async () => {
    await checkShowsAvailable();
    await screenshotThemes(driver, "update-area", {
      prepare: async () => {
        await showSettings();
        await checkShowsAvailable();
        await js(`document.querySelector(".plx-settings-update").scrollIntoView({ block: "center" })`);
      },
      ready: `return document.querySelector(".plx-settings-update")?.textContent.includes("New version v${next} available") === true`,
    });
  });

  it("refuses a tampered package and leaves the program as it was", async () => {
    // The install checks again and finds the tampered package.
    publish("penlore-tampered");
    await until("the offered version", async () => (await areaText())?.includes(`New version v${next} available`));
    await clickButton("Install Update");
    await until("the refusal", async () =>
      (await areaText())?.includes("The update's signature does not match the downloaded file"));
    assert.ok(readFileSync(appFile).equals(original));
    assert.deepEqual(appFolder(), ["penlore-desktop"]);
    // The check is offered again.
    assert.ok((await areaText()).includes("Check for Updates"));
  });

  it("installs the signed build, keeps the previous one and restarts into it", async () => {
    publish("penlore-signed");
    await checkShowsAvailable();
    await clickButton("Install Update");
    await until("the program replaced", () =>
      existsSync(join(work, "app", "penlore-desktop.previous")) && readFileSync(appFile).equals(signedBuild), 120000);
    assert.ok(readFileSync(join(work, "app", "penlore-desktop.previous")).equals(original));
    // The same process now runs the new file, whose window comes up again.
    await until("the restart into the new file", () => {
      try {
        return readlinkSync(`/proc/${app.pid}/exe`) === appFile;
      } catch {
        return false;
      }
    }, 60000);
    await until("the restarted window", () => windowState("Penlore", app.pid) === "viewable", 90000);
    assert.deepEqual(appFolder(), ["penlore-desktop", "penlore-desktop.previous"]);
  });
});
