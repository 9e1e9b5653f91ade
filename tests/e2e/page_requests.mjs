// A program started as a user's session starts it (no WebDriver), whose main
// page runs a script of requests through the shell's bridge: the first once
// the page has had its first answer, each next one once the one before is
// answered, as the pages send them. Each answer is written to the console
// ("penlore-answer <index> <answer JSON>"), which the program prints on its
// standard error under the automation test switch.
import { spawn } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PENLORE, envWithHome, freshHome, prepareRepository, programEnd, removeHome, until } from "./support.mjs";

const FIRST_ID = 7000;

export const pageRequestsScript = (steps) => `(() => {
  const steps = ${JSON.stringify(steps)};
  let next = 0;
  const send = () => {
    const step = steps[next];
    if (!step) return;
    window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id: ${FIRST_ID} + next, ...step }) }));
  };
  window.addEventListener("penlore:response", (event) => {
    const answer = JSON.parse(event.detail);
    if (answer.id !== ${FIRST_ID} + next) return;
    console.log("penlore-answer " + next + " " + JSON.stringify(answer));
    next += 1;
    send();
  });
  const root = document.getElementById("root");
  if (root.dataset.appReady === "true") return send();
  new MutationObserver((_, observer) => {
    if (root.dataset.appReady !== "true") return;
    observer.disconnect();
    send();
  }).observe(root, { attributes: true });
})();`;

/**
 * Starts the program in a fresh HOME with a set-up data directory whose
 * interface language is `lang`, its page sending `steps`. `answered(i)`
 * tells whether the i-th step has its answer; `stop()` ends the program
 * (SIGTERM) and removes the HOME; `exited` tells how it ended.
 */
export function startWithRequests({ lang = "en", steps = [], env: extraEnv = {} } = {}) {
  const home = freshHome();
  const root = prepareRepository(home);
  writeFileSync(join(root, ".metadata/config.toml"), `lang = "${lang}"\n\n[git]\nremote = ""\nbranch = "main"\n`);
  const script = join(home, "requests.js");
  writeFileSync(script, pageRequestsScript(steps));
  const env = envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", PENLORE_TEST_PAGE_SCRIPT: script, ...extraEnv });
  const child = spawn(PENLORE, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let output = "";
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    pid: child.pid,
    home,
    env,
    exited,
    answered: (index) => output.includes(`penlore-answer ${index} `),
    // What the program wrote to its standard error so far (its log lines).
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      await programEnd({ pid: child.pid, exited, home }, "SIGTERM");
      await until("the program's end", () => !existsSync(`/proc/${child.pid}`));
      await removeHome(home);
    },
  };
}
