// The one stand-in for the desktop shell in the Chromium page tests. It takes
// the place of the bridge script that the shell injects: the page speaks its
// usual DOM-event protocol, and every request is answered here, in the test's
// own process, from the answers the test gave. The page's `__penloreShell`
// binding (support/browser.mjs) hands each request to the test's shell.
//
//   const { page, shell } = await mount({
//     component: "src/pages/setup/SetupWizard.tsx",
//     commands: {
//       get_status: { value: { initialized: true } },
//       sync_to_git: { delay: 200, value: "Synced to Git" },
//       read_file: ({ filePath }) => ({ value: `# ${filePath}` }),
//       set_branch: { error: "Branch exists" },
//       init_penlore: { hold: true },          // answered by shell.release(...)
//     },
//   });
//   await shell.waitForCall("init_penlore");
//   await shell.emit("setup-init-progress", { step: "prepare", status: "ok", message: "" });
//   shell.release("init_penlore", { value: { success: true, steps: [] } });
//   shell.calls("sync_to_git")  -> [{ cmd, args }, ...]
//
// An answer is { value }, { error } (the rejection text), either with
// `delay` (ms), { hold: true }, or a function of the arguments giving one of
// these. A command without an answer is refused as the shell refuses it.

// How long a test waits for a call or a listener of the page: Playwright's
// own limit for the page's waits (support/browser.mjs).
const WAIT_LIMIT_MS = 60_000;

const DEFAULT_COMMANDS = {
  app_ready: { value: [] },
  // A start with no unsaved edit kept by the run before.
  kept_unsaved_edits: { value: { edits: [], notices: [] } },
  // A file gone from its path was moved nowhere: no other file holds its text.
  find_moved_file: { value: null },
  get_runtime_info: { value: { family: "desktop", os: "linux" } },
  "plugin:notification|is_permission_granted": { value: true },
};

/** Runs in the page before its scripts: the bridge's side of the protocol. */
export function bridgeScript(label) {
  // A new document holds no listeners: the ones of the page before are forgotten.
  void window.__penloreShell("__new_document", {});
  const send = (type, body) => window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  window.addEventListener("penlore:hello", () => send("penlore:ready", { label }));
  window.addEventListener("penlore:request", (e) => {
    const { id, cmd, args } = JSON.parse(e.detail);
    window.__penloreShell(cmd, args ?? {}).then((answer) => send("penlore:response", { id, ...answer }));
  });
  window.__penloreDeliver = (message) => send("penlore:event", message);
}

export class MockShell {
  #page;
  #commands;
  #calls = [];
  #listeners = new Map(); // id -> event name
  #nextListener = 1;
  #held = new Map(); // cmd -> [resolve]
  #waiters = []; // { ready, resolve }

  constructor(page, commands) {
    this.#page = page;
    this.#commands = { ...DEFAULT_COMMANDS, ...commands };
  }

  /** The recorded calls, of one command or of all. */
  calls(cmd) {
    return this.#calls.filter((c) => cmd === undefined || c.cmd === cmd);
  }

  /** Replaces the answer of one command from now on. */
  answer(cmd, answer) {
    this.#commands[cmd] = answer;
  }

  /** Listener ids the page holds for an event ("notification:actionPerformed" for a component's). */
  listeners(event) {
    return [...this.#listeners].filter(([, name]) => name === event).map(([id]) => id);
  }

  /** Sends an event to the page's listeners of that name, as the desktop side would. */
  async emit(event, payload = null) {
    const handlers = this.listeners(event);
    if (handlers.length === 0) return;
    await this.#page.evaluate((message) => window.__penloreDeliver(message), { event, payload, handlers });
  }

  /** Sends several events in one task of the page, as one burst of the desktop side. */
  async emitBurst(events) {
    const messages = events
      .map(([event, payload = null]) => ({ event, payload, handlers: this.listeners(event) }))
      .filter((message) => message.handlers.length > 0);
    await this.#page.evaluate((all) => all.forEach((message) => window.__penloreDeliver(message)), messages);
  }

  /**
   * Resolves once the page has taken every answer given so far (and made
   * every call that followed at once) and drawn the result: a page that acts
   * on an answer has acted when this returns.
   */
  async settled() {
    await this.#page.evaluate(async () => {
      await window.__penloreShell("__settle", {});
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
  }

  /** Resolves once the page no longer listens to `event`. */
  waitForNoListener(event) {
    return this.#waitUntil(() => this.listeners(event).length === 0, () => `the page to stop listening to ${event}`);
  }

  /** Resolves with the call once `cmd` has been called `count` times in all. */
  async waitForCall(cmd, count = 1) {
    await this.#waitUntil(() => this.calls(cmd).length >= count,
      () => `call ${count} of ${cmd}; the calls made: ${JSON.stringify(this.calls(cmd).map((c) => c.args))}`);
    return this.calls(cmd)[count - 1];
  }

  /** Resolves once the page listens to `event`. */
  waitForListener(event) {
    return this.#waitUntil(() => this.listeners(event).length > 0, () => `a listener of ${event}`);
  }

  // A wait that fails after a minute, as the page's own waits do, instead of
  // holding the test file until its time limit; `what()` says what it waited for.
  #waitUntil(ready, what) {
    if (ready()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const waiter = { ready, resolve: () => (clearTimeout(timer), resolve()) };
      const timer = setTimeout(() => {
        this.#waiters = this.#waiters.filter((w) => w !== waiter);
        reject(new Error(`waited ${WAIT_LIMIT_MS / 1000} s in vain for ${what()}`));
      }, WAIT_LIMIT_MS);
      this.#waiters.push(waiter);
    });
  }

  #wake() {
    this.#waiters = this.#waiters.filter((w) => !(w.ready() && (w.resolve(), true)));
  }

  /** Answers the oldest held call of `cmd`. */
  release(cmd, answer) {
    const queue = this.#held.get(cmd) ?? [];
    const resolve = queue.shift();
    if (!resolve) throw new Error(`no held call of ${cmd}`);
    resolve(answer);
  }

  async request(cmd, args) {
    this.#calls.push({ cmd, args });
    const builtIn = this.#builtIn(cmd, args);
    this.#wake();
    if (builtIn) return builtIn;
    let answer = this.#commands[cmd];
    if (typeof answer === "function") answer = await answer(args);
    if (answer === undefined) return { ok: false, error: `Command ${cmd} not found` };
    if (answer.hold) {
      answer = await new Promise((resolve) => {
        const queue = this.#held.get(cmd) ?? [];
        queue.push(resolve);
        this.#held.set(cmd, queue);
      });
    }
    if (answer.delay) await new Promise((r) => setTimeout(r, answer.delay));
    return "error" in answer ? { ok: false, error: answer.error } : { ok: true, value: answer.value ?? null };
  }

  // The event component and component listeners are the shell's own business.
  #builtIn(cmd, args) {
    if (cmd === "__settle") {
      this.#calls.pop();
      return { ok: true, value: null };
    }
    if (cmd === "__new_document") {
      this.#calls.pop();
      this.#listeners.clear();
      return { ok: true, value: null };
    }
    const component = /^plugin:([a-z-]+)\|register_listener$/.exec(cmd);
    if (cmd === "plugin:event|listen" || component) {
      const id = this.#nextListener++;
      this.#listeners.set(id, component ? `${component[1]}:${args.event}` : args.event);
      return { ok: true, value: id };
    }
    if (cmd === "plugin:event|unlisten") {
      this.#listeners.delete(args.eventId);
      return { ok: true, value: null };
    }
    if (cmd === "plugin:event|emit") {
      void this.emit(args.event, args.payload ?? null);
      return { ok: true, value: null };
    }
    return null;
  }
}
