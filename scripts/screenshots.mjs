// Screenshots of every page of the real application, for people to look at:
// it starts the built program under WebKitWebDriver with a realistic data set
// in a temporary HOME and saves each page in light and dark, English and
// Chinese, at 960×680, and in English light and Chinese dark at 1280×800 and
// at 960×680 with the list side at its widest, as
// docs/screenshots/<page>-<lang>-<theme>-<width>[-list560].png, plus the
// setup wizard's first step, its end after a first sync that failed, the
// sidebar's sync button while it syncs, the dashboard with a sync failure
// that lasts, the delete question in both languages on a light and a dark
// desktop, and, in English on a light and a dark desktop at 960×680, the
// questions about unsaved edits (a changed file, the tray's Quit), the
// question asked when a note is moved during an edit, the kept edits page
// with the edits of a killed run opened again, what it said of an edit its
// store could not read, and the notice of an edit not kept on a full disk.
// What it can tell is broken by
// itself (a toolbar button outside its bar) it prints as "defect:".
// Run through scripts/screenshots.sh, which gives it a display and a bus.
//   PENLORE_BIN, X_HELPER: the program and the X helper of a build.
//   SCREENSHOTS_DIR: where the images go (default docs/screenshots).
//   SCREENSHOTS_ONLY=setup: the setup wizard's images alone, the others kept.
//   SCREENSHOTS_ONLY=question: the questions' images alone.
//   SCREENSHOTS_ONLY=kept-edits: the kept edits' images alone.
//   SCREENSHOTS_ONLY=notices: the quick-paste palette in Chinese, the sync
//   button while the remote holds a push, and a failed program's notice.
//   SCREENSHOTS_ONLY=answers: the setup's last page in Chinese, a stopped
//   rebase refused below the notes page in both languages, and the notice
//   of an edit not kept on a full disk.
//   SCREENSHOTS_PAGES=dashboard,notes: those pages' images alone, with the
//   sidebar's sync button syncing and failing; the others kept.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { WITH_ACCESSIBILITY, answerDialog, pageOf } from "../tests/e2e/edit_pages.mjs";
import { fillUp, homeWithNotes, KEPT, keptStoreText, onSmallHome, seenBy, startKept, STORE } from "../tests/e2e/kept_pages.mjs";
import { largeNote } from "../tests/e2e/large-documents.mjs";
import { compareRegion, windowImage } from "../tests/e2e/screen_dump.mjs";
import { busNameOf, CLICK_CONTAINING, clickTrayItem, elementId, painted, reloadPage, startApp, until, X_HELPER } from "../tests/e2e/support.mjs";

const OUT = resolve(process.env.SCREENSHOTS_DIR ?? "docs/screenshots");
const SMALL = [960, 680];
const LARGE = [1280, 800];
const LOCALES = ["en", "zh"];
const THEMES = ["light", "dark"];
const PAIRS = [["en", "light"], ["zh", "dark"]];
const ENTER = "\uE007";

// The list side's width is one stored value for every list/detail page; at
// its maximum a 960-pixel window leaves the detail the least room, where its
// toolbar has to fold its buttons into the More menu rather than cut them.
const SPLIT_KEY = "penlore-panel-desktop-split";
const SPLIT_MAX = 560;

// The pages in sidebar order, with what to open so that the detail shows
// something: the first row, or the row that shows the given text.
const PAGES = [
  { id: "dashboard" },
  { id: "search", search: "parser" },
  { id: "ai-records", open: true },
  { id: "notes", open: true },
  { id: "clipboard", open: true },
  { id: "favorites", open: true },
  { id: "imports", open: true },
  { id: "claude-config", open: true },
  // No sidebar entry: the settings' local directories row leads there.
  { id: "editor-home", open: "CLAUDE.md", via: { page: "settings", button: ".plx-settings-row[data-row='local-dirs'] button" } },
  { id: "external-files", open: true },
  { id: "settings" },
];

// Every page in both languages and themes at the smaller size; at the larger
// size, and with the list side at its widest (the pages with a detail
// toolbar), each language in one theme, which keeps the set near 3 MB.
const RUNS = [];
for (const locale of LOCALES) {
  for (const theme of THEMES) RUNS.push({ locale, theme, width: SMALL[0], height: SMALL[1], pages: PAGES });
}
for (const [locale, theme] of PAIRS) {
  RUNS.push({ locale, theme, width: LARGE[0], height: LARGE[1], pages: PAGES });
  RUNS.push({ locale, theme, width: SMALL[0], height: SMALL[1], split: SPLIT_MAX, pages: PAGES.filter((p) => p.open) });
}

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;

// What a person would see as broken on the shown page: a toolbar button or
// a sidebar item past its bar's edge, a title cut without an ellipsis.
const DEFECTS = `
  const page = document.querySelector(arguments[0] + "[data-active='true']");
  const found = [];
  for (const bar of page?.querySelectorAll(".plx-file-detail-toolbar") ?? []) {
    const box = bar.getBoundingClientRect();
    if (box.width === 0) continue;
    const out = [...bar.querySelectorAll("button")].filter((b) => {
      const r = b.getBoundingClientRect();
      return r.width > 0 && (r.right > box.right + 0.5 || r.left < box.left - 0.5);
    });
    if (out.length) found.push("toolbar buttons outside the bar: " + out.map((b) => b.getAttribute("aria-label") ?? b.title).join(", "));
  }
  return found;
`;

function write(path, text) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, text);
}

// A week of a developer's work: conversations, notes, plans, clips, imports,
// favorites, the assistants' own files and two files opened from elsewhere.
async function fillDataSet(app) {
  const { home, driver } = app;
  const root = join(home, ".penlore");
  const call = async (cmd, args = {}) => {
    const answer = await driver.call(cmd, args);
    if (!answer.ok) throw new Error(`${cmd}: ${JSON.stringify(answer.error)}`);
    return answer.value;
  };
  const remote = join(home, "remotes/penlore-notes.git");
  mkdirSync(remote, { recursive: true });
  execFileSync("git", ["init", "-q", "--bare", remote]);
  // The remote holds the branch already, as one that another machine set up.
  execFileSync("git", ["-C", root, "push", "-q", remote, "main"]);
  write(join(root, ".metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
  await call("set_remote", { url: remote, accessToken: null });

  const conversations = [
    ["2026-12-07-parser.md", "Fixing the Markdown parser's last line", "2026-12-07T10:15:00+08:00", [
      ["User", "10:15:00", "Why does the parser drop the last line of a file without a final newline?"],
      ["Assistant", "10:15:20", "It stops at the last newline it finds. Keep reading until **end of input**:\n\n```ts\nwhile (pos < text.length) {\n  lines.push(readLine());\n}\n```\n\nA test with `\"a\\nb\"` shows it: two lines, not one."],
      ["User", "10:17:02", "Added the test, it passes now. Can you check the CRLF case too?"],
      ["Assistant", "10:17:30", "CRLF is split on `\\n` and the `\\r` is trimmed per line, so it is covered. I added a table test with both endings."],
    ]],
    ["2026-12-06-sync.md", "Why sync pushed twice", "2026-12-06T16:40:00+08:00", [
      ["User", "16:40:00", "The sync log shows two pushes for one commit. Is the retry too eager?"],
      ["Assistant", "16:40:40", "The first push was rejected as non-fast-forward; the pull with rebase ran, then the second push went through. That is the intended path."],
    ]],
    ["2026-12-05-sqlite.md", "SQLite FTS5 ranking", "2026-12-05T09:05:00+08:00", [
      ["User", "09:05:00", "How do I rank title hits above body hits in FTS5?"],
      ["Assistant", "09:05:30", "Give `bm25()` a weight per column: `bm25(docs, 10.0, 1.0)` puts the title ten times above the body."],
    ]],
  ];
  for (const [file, title, date, messages] of conversations) {
    const body = messages.map(([role, time, text]) => `### ${role} (${time})\n${text}\n`).join("\n");
    write(join(root, "conversations/2026-12", file),
      `---\ntitle: ${title}\ndate: ${date}\nmodel: claude-sonnet\nmessages: ${messages.length}\n---\n\n${body}`);
  }

  const scratch = [
    ["2026-12-07-093.md", "2026-12-07T09:30:00+08:00", "Release 1.0.113: check the tray menu in Chinese and the dark theme's buttons before tagging."],
    ["2026-12-06-181.md", "2026-12-06T18:10:00+08:00", "Idea: show the import size next to each imported file.\n\n- [x] measure the list\n- [ ] try it on 2,000 imports"],
    ["2026-12-05-120.md", "2026-12-05T12:00:00+08:00", "Lunch talk: the parser bug was the missing final newline, not the encoding."],
  ];
  for (const [file, date, text] of scratch) write(join(root, "notes/scratch/2026-12", file), `---\ndate: ${date}\n---\n\n${text}\n`);
  await call("create_manual", {
    title: "Build and release",
    content: "# Build and release\n\n## Build\n\n```sh\ncmake -S . -B build -G Ninja\ncmake --build build\n```\n\n## Release checklist\n\n| Step | Who | Done |\n|---|---|---|\n| Tag the version | Ada | yes |\n| Build the package | CI | yes |\n| Announce | Lin | no |\n\n> Never tag before the CI run is green.\n",
    append: false,
  });
  await call("create_manual", {
    title: "Parser notes",
    content: "# Parser notes\n\nThe parser reads a file line by line. The **last line** needs no newline.\n\n1. Split on `\\n`\n2. Trim `\\r`\n3. Keep the last piece\n",
    append: false,
  });

  write(join(home, ".claude/memory/reviews.md"), "# Reviews\n\n- Ada prefers small pull requests.\n- Lin reviews the sync code.\n");
  write(join(home, ".claude/CLAUDE.md"), "# House rules\n\n- Small commits, one concern each.\n- Tests first; a test fails before its fix.\n- Never log a secret.\n");
  write(join(home, ".claude/skills/release/SKILL.md"), "---\nname: release\ndescription: Tag and publish a release\n---\n\n# Release\n\nRun the checklist in notes/manual/Build and release.md.\n");
  write(join(home, ".claude/plans/parser-fix.md"), "# Plan: fix the parser's last line\n\n1. Write the failing test\n2. Read until the end of input\n3. Add the CRLF table test\n");
  write(join(home, ".claude/plans/sync-log.md"), "# Plan: clearer sync log\n\n- Name the remote in each line\n- Mask tokens\n");
  await call("sync_external_plans");

  for (const text of [
    "git log --oneline --graph --decorate -20",
    "SELECT path, bm25(docs, 10.0, 1.0) AS rank FROM docs WHERE docs MATCH 'parser' ORDER BY rank LIMIT 30;",
    "https://www.sqlite.org/fts5.html#the_bm25_function",
    "export PENLORE_LOG=debug",
    "Meeting moved to Thursday 15:00, room 4.2",
  ]) await call("save_clipboard_now", { content: text });

  // A screenshot clip and an imported image: a picture of the window itself.
  const picture = join(home, "window.png");
  execFileSync(X_HELPER, ["window-shot", "Penlore", picture, String(app.pid)]);
  const clipStamp = "2026-12-07";
  write(join(root, "clips", clipStamp, "11-20-00-screenshot.md"),
    `---\ndate: ${clipStamp}T11:20:00+08:00\nsource: clipboard-image\nwidth: 1280\nheight: 800\n---\n\n![screenshot](11-20-00-screenshot.png)\n`);
  execFileSync("cp", [picture, join(root, "clips", clipStamp, "11-20-00-screenshot.png")]);
  write(join(home, "Downloads/Onboarding guide.md"), "# Onboarding guide\n\nWelcome to the team.\n\n## First day\n\n- Get your laptop\n- Clone the repositories\n- Read the house rules\n");
  write(join(home, "Downloads/server.log"), "2026-12-07 10:00:01 INFO started\n2026-12-07 10:00:05 WARN slow query (812 ms)\n2026-12-07 10:01:00 INFO ready\n");
  await call("import_files", { paths: [join(home, "Downloads/Onboarding guide.md"), join(home, "Downloads/server.log"), picture] });

  write(join(home, "projects/api/README.md"), "# API\n\nThe HTTP API of the service.\n\n## Endpoints\n\n- `GET /notes`\n- `POST /notes`\n");
  write(join(home, "projects/api/TODO.md"), "# TODO\n\n- [ ] rate limits\n- [x] pagination\n");
  // One file opened earlier (it stays in the list) and one opened from the
  // system now, as a double click on it does.
  await call("open_external_file", { filePath: join(home, "projects/api/README.md") });
  await call("plugin:event|emit", { event: "system-open-file", payload: join(home, "projects/api/TODO.md") });
  // Its page opens it on its own time: a reload before then would cut the opening off.
  await until("TODO.md on the external files page", () => driver.execute(`return [...document.querySelectorAll("${mount("external-files")} .plx-file-list-title")].some((t) => t.textContent === "TODO.md")`));

  const manual = await call("list_files", { folder: "notes/manual" });
  const starred = [manual.find((n) => n.name.startsWith("Build"))?.path, "conversations/2026-12/2026-12-07-parser.md"].filter(Boolean);
  for (const relPath of starred) {
    await call("set_favorite", { relPath, absolutePath: null, title: null, sourceType: null, favorited: true });
  }
}

async function setWindowSize(app, width, height) {
  const { driver } = app;
  await driver.request("POST", `/session/${driver.session}/window/rect`, { x: 0, y: 0, width, height }).catch(() => {});
  await until(`the window at ${width}×${height}`, async () =>
    (await driver.execute("return [window.innerWidth, window.innerHeight].join('x')")) === `${width}x${height}`, 20000)
    .catch(async () => {
      throw new Error(`the window is ${await driver.execute("return [window.innerWidth, window.innerHeight].join('x')")}, not ${width}x${height}`);
    });
}

async function showPage(driver, page) {
  const css = page.via ? `${mount(page.via.page)} ${page.via.button}` : `.plx-sidebar-item[data-page-id='${page.id}']`;
  if (page.via) await showPage(driver, { id: page.via.page });
  await until(`the way to ${page.id}`, () => driver.execute(`return document.querySelector("${css}") !== null`));
  await driver.execute(`document.querySelector("${css}").click()`);
  await until(`the ${page.id} page`, () => driver.execute(`return document.querySelector("${mount(page.id)}[data-active='true']") !== null`));
  if (page.search) {
    const input = await elementId(driver, `${mount("search")} .plx-search-input`);
    await driver.request("POST", `/session/${driver.session}/element/${input}/clear`, {});
    await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: `${page.search}${ENTER}` });
    await until("search hits", () => driver.execute(`return document.querySelector("${mount("search")} .plx-search-card") !== null`));
  }
  if (page.open) {
    await until(`a row on ${page.id}`, () => driver.execute(`
      const rows = [...document.querySelectorAll("${mount(page.id)} .plx-file-list-item, ${mount(page.id)} .plx-list-item")];
      const row = ${typeof page.open === "string" ? `rows.find((r) => r.textContent.includes(${JSON.stringify(page.open)}))` : "rows[0]"};
      if (!row) return false;
      if (row.dataset.active !== "true") row.click();
      return true;`), 30000).catch(() => {});
  }
  // Settled: nothing loading and no toast over the page.
  await until(`${page.id} settled`, () => driver.execute(`
    return document.querySelectorAll("${mount(page.id)} .plx-loading").length === 0 &&
      document.querySelectorAll(".mantine-Notification-root").length === 0`), 30000).catch(() => {});
  await painted(driver);
}

async function capture(app, name, page = null) {
  const file = join(OUT, `${name}.png`);
  execFileSync(X_HELPER, ["window-shot", "Penlore", file, String(app.pid)]);
  if (page) for (const defect of await app.driver.execute(DEFECTS, [mount(page.id)])) console.error(`defect: ${name}: ${defect}`);
  return file;
}

// Stores the theme, the language and the list width, reloads the window and
// waits for the new page to show `ready` (a condition in a script).
async function restyle(driver, { locale, theme, split = null }, ready = "document.getElementById('root')?.dataset.appReady === 'true'") {
  await reloadPage(driver, `localStorage.setItem('penlore-locale', '${locale}'); localStorage.setItem('penlore-theme', '${theme}');
    ${split === null ? `localStorage.removeItem('${SPLIT_KEY}')` : `localStorage.setItem('${SPLIT_KEY}', '${split}')`}`);
  await until(`${locale} ${theme}`, () => driver.execute(`return document.documentElement.dataset.theme === '${theme}' && (${ready})`));
}

// The setup wizard's end after a local setup whose first sync with the
// remote failed (a remote that is no repository), at the smaller size.
async function failedFirstSync(app, theme) {
  const { driver, home } = app;
  const setupStep = (name) => until(`the ${name} step`, () =>
    driver.execute(`return document.querySelector("[data-page='setup']")?.dataset.step === "${name}"`), 120000);
  const press = (label) => until(`the button ${label}`, () => driver.execute(CLICK_CONTAINING, [".plx-setup-panel button:not(:disabled)", label]));
  // Without its repository the data directory is not set up: the wizard again.
  rmSync(join(home, ".penlore"), { recursive: true, force: true });
  await restyle(driver, { locale: "en", theme }, `document.querySelector("[data-page='setup']")?.dataset.step === "language"`);
  await press("Continue");
  await setupStep("storage");
  await driver.execute("[...document.querySelectorAll('.plx-setup-option')][1].click()");
  await driver.execute("[...document.querySelectorAll('.plx-setup-provider')].at(-1).click()");
  const input = await elementId(driver, ".plx-setup-input");
  await driver.request("POST", `/session/${driver.session}/element/${input}/value`, { text: join(home, "team-notes.git") });
  await press("Continue");
  await setupStep("editors");
  await press("Set Up Penlore");
  await setupStep("done");
  await until("the first sync's failure", () => driver.execute(`return document.querySelector(".plx-setup-done")?.dataset.firstSync === "failed"`));
  // The result tells the failure; no toast says it again.
  await painted(driver);
  return capture(app, `setup-first-sync-failed-en-${theme}-960`);
}

// The dashboard with a sync failure that lasts, at the smaller size in each
// language and theme: its answer below the page, every page entry in sight. The
// remote is pointed at a folder that is no repository first.
async function lastingSyncFailure(app) {
  const { driver, home } = app;
  const broken = join(home, "remotes/not-a-repository");
  mkdirSync(broken, { recursive: true });
  const answer = await driver.call("set_remote", { url: broken, accessToken: null });
  if (!answer.ok) throw new Error(`set_remote: ${JSON.stringify(answer.error)}`);
  await setWindowSize(app, SMALL[0], SMALL[1]);
  const files = [];
  for (const locale of LOCALES) {
    for (const theme of THEMES) {
      await restyle(driver, { locale, theme });
      await showPage(driver, { id: "dashboard" });
      await until("the sync button free", () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.disabled === false"));
      await driver.execute("document.querySelector('.plx-sidebar-sync').click()");
      // "Syncing…" over the button's shimmer, shown a second at least.
      await until("the sync running", () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.dataset.status === 'syncing'"));
      files.push(await capture(app, `syncing-${locale}-${theme}-960`));
      await until("the lasting failure", () => driver.execute("return document.querySelector('.plx-sync-failure') !== null"), 120000);
      await painted(driver);
      files.push(await capture(app, `sync-failed-${locale}-${theme}-960`));
    }
  }
  return files;
}

// The program's shown windows on the display.
function shownWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--classname", "^penlore-desktop$"]).toString().trim().split("\n");
  } catch {
    return [];
  }
}

// The delete question over the notes page, as the display shows it, in each
// language, the page and the desktop (GTK) in `theme`.
async function questions(theme) {
  const app = await startApp({ repository: true, env: theme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {} });
  const files = [];
  try {
    await setWindowSize(app, 1280, 800);
    await fillDataSet(app);
    const { driver } = app;
    for (const locale of LOCALES) {
      // The shell's own captions follow the language the page tells it.
      await driver.call("set_language", { lang: locale });
      await restyle(driver, { locale, theme });
      await showPage(driver, { id: "notes", open: true });
      const before = shownWindows();
      await until("the Delete button", () => driver.execute(`
        const button = document.querySelector("${mount("notes")} .plx-file-detail-toolbar button[data-tone='danger']");
        button?.click();
        return button !== null;`));
      const question = await until("the question", () => shownWindows().find((id) => !before.includes(id)));
      await questionDrawn(question);
      const file = join(OUT, `question-${locale}-${theme}-1280.png`);
      execFileSync(X_HELPER, ["window-shot", "Penlore", file, String(app.pid)]);
      files.push(file);
      // Escape answers the harmless way.
      execFileSync("xdotool", ["windowfocus", "--sync", question, "key", "Escape"]);
      await until("the question closed", () => !shownWindows().includes(question));
    }
  } finally {
    await app.stop();
  }
  return files;
}

// Waits until the window `id` of a question has drawn itself.
function questionDrawn(id) {
  return until("the question drawn", () => {
    const own = windowImage(id);
    return compareRegion(own, 0, 0, own).colours >= 16;
  });
}

// At 960×680 in English, on a light or a dark desktop (GTK's dark theme, with
// the page's): the question asked when another program moves a note during
// an edit, then the kept edits page with the edits a killed run kept opened
// again, each of them shown: a note changed since, one removed, the note the
// question was about (moved), and an edit too large for the editor.
async function keptEdits(theme) {
  const app = await startApp({ repository: true, env: { ...WITH_ACCESSIBILITY, ...(theme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {}) } });
  const files = [];
  try {
    await setWindowSize(app, 1280, 800);
    await fillDataSet(app);
    await setWindowSize(app, SMALL[0], SMALL[1]);
    const { driver, home, pid } = app;
    const root = join(home, ".penlore");
    await restyle(driver, { locale: "en", theme });
    const manual = await driver.call("list_files", { folder: "notes/manual" });
    const pathOf = (title) => manual.value.find((n) => n.name.startsWith(title)).path;
    const parser = pathOf("Parser");
    const build = pathOf("Build");

    const page = pageOf(driver, pid);
    await page.openDoc("Parser notes");
    await page.startEdit();
    page.keys("ctrl+End");
    page.type("\n\nThe CRLF case has a table test of its own.");
    await until("the typed words", async () => (await page.editorText())?.includes("a table test of its own") ?? false);
    const moved = "notes/manual/Parser notes (CRLF).md";
    const before = shownWindows();
    renameSync(join(root, parser), join(root, moved));
    const question = await until("the question", () => shownWindows().find((id) => !before.includes(id)));
    await questionDrawn(question);
    files.push(await capture(app, `moved-question-en-${theme}-960`));
    await answerDialog(pid, "Note moved", ["Discard", "Keep as a new note", "Keep in the moved note"], "Keep in the moved note");
    await until("the edit kept in the moved note", () => readFileSync(join(root, moved), "utf8").includes("a table test of its own"));
    // Its edit ended: the window's store of kept edits is emptied, and then left alone.
    await until("the edit ended", async () => (await page.editorText()) === null);
    await until("no edit kept", () => !existsSync(join(root, STORE)));

    // The edits a killed run kept, of the notes as they were then; one of
    // a note that has become a link to a file outside the data folder since,
    // and one the store cannot read (a number for its file).
    const buildText = readFileSync(join(root, build), "utf8");
    const movedText = readFileSync(join(root, moved), "utf8");
    const sync = "---\ntitle: Sync checklist\n---\n\n# Sync checklist\n\n- Pull before the release branch is cut\n";
    const release = "---\ntitle: Release notes\n---\n\n# Release notes\n\n- Faster sync\n";
    write(join(home, "shared/Release notes.md"), release);
    symlinkSync(join(home, "shared/Release notes.md"), join(root, "notes/manual/Release notes.md"));
    writeFileSync(join(root, STORE), keptStoreText([
      { filePath: build, content: `${buildText}\n## After the release\n\n- Close the milestone\n`, startContent: buildText },
      { filePath: "notes/manual/Sync checklist.md", content: `${sync}- Push the tag last\n`, startContent: sync },
      { filePath: parser, content: `${movedText}\nLF only files need no change.\n`, startContent: movedText },
      { filePath: "notes/manual/Server log.md", content: largeNote(3 * 1024 * 1024), startContent: "" },
      { filePath: "notes/manual/Release notes.md", content: `${release}- Kept edits saved anywhere\n`, startContent: release },
      { filePath: 7, content: "- a line kept under a number" },
    ]), { mode: 0o600 });
    const shown = shownWindows();
    await reloadPage(driver);
    // What the store could not read, said before the edits are offered.
    const told = await until("the store's notice", () => shownWindows().find((id) => !shown.includes(id)));
    await questionDrawn(told);
    await driver.execute(`document.querySelector(".plx-sidebar-notice-close")?.click()`);
    await painted(driver);
    files.push(await capture(app, `kept-edits-set-aside-en-${theme}-960`));
    await answerDialog(pid, "Kept unsaved edits", ["OK"], "OK");
    await answerDialog(pid, "Unsaved edits kept", ["Discard", "Open them again"], "Open them again");
    await until("the kept edits page", () => driver.execute(`return document.querySelector("${KEPT}")?.dataset.active === "true"`));
    await until("every edit told", () => driver.execute(`const rows = [...document.querySelectorAll("${KEPT} .plx-file-list-item")];
      return rows.length === 5 && document.querySelectorAll("${KEPT} .plx-kept-edit-line").length === 5 &&
        ![...document.querySelectorAll("${KEPT} .plx-kept-edit-line")].some((line) => line.textContent.startsWith("Opening"));`), 60000);
    for (const [row, name] of [[1, "removed"], [2, "moved"], [3, "large"], [4, "link"]]) {
      await driver.execute(`document.querySelectorAll("${KEPT} .plx-file-list-item")[${row}].click()`);
      await until(`the ${name} edit shown`, () => driver.execute(`return document.querySelector("${KEPT} .plx-kept-edit[data-kept-edit='${row}']")?.hidden === false`));
      await until("no toast", () => driver.execute(`return document.querySelectorAll(".mantine-Notification-root").length === 0`), 30000).catch(() => {});
      // The sync refuses to commit the note that became a link (the failure
      // stays in the sidebar until closed): not what these images show.
      await driver.execute(`document.querySelector(".plx-sidebar-notice-close")?.click()`);
      await painted(driver);
      files.push(await capture(app, `kept-edits-${name}-en-${theme}-960`, { id: "kept-edits" }));
    }
  } finally {
    await app.stop();
  }
  return files;
}

// At 960×680 in English, light or dark: the notice of an edit that is not
// kept on disk, on a home of its own that is full.
async function keepFailure(theme) {
  const { home, root } = homeWithNotes({
    "notes/manual/Release plan.md": "---\ntitle: Release plan\n---\n\n# Release plan\n\n- Cut the branch on Monday\n",
  });
  const app = await startKept(home, {}, onSmallHome(home, 64 * 1024 * 1024));
  let driver;
  try {
    driver = await app.attach();
    const shot = { driver, pid: app.process.pid };
    await setWindowSize(shot, SMALL[0], SMALL[1]);
    await restyle(driver, { locale: "en", theme });
    const page = pageOf(driver, app.process.pid);
    await page.openDoc("Release plan");
    await page.startEdit();
    // A new item at the end of the list (xdotool takes a text that starts
    // with "-" for an option: the dash is a key of its own).
    page.keys("ctrl+End", "minus", "space");
    page.type("Tag after the last review");
    const store = seenBy(app.process.pid, join(root, STORE));
    await until("the edit kept", () => existsSync(store) && readFileSync(store, "utf8").includes("the last review"));
    const filler = seenBy(app.process.pid, join(home, "filler"));
    fillUp(filler);
    page.keys("Return", "minus", "space");
    page.type("Write the announcement");
    await until("the notice", () => driver.execute(`return document.querySelector(".plx-unkept-edits") !== null`));
    await painted(driver);
    const file = await capture(shot, `kept-edits-not-kept-en-${theme}-960`);
    rmSync(filler);
    await until("the notice gone", () => driver.execute(`return document.querySelector(".plx-unkept-edits") === null`));
    return [file];
  } finally {
    await driver?.stop();
    app.process.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
  }
}

// The questions about unsaved edits at 960×680, on a light desktop and on a
// dark one: a document another program changed during its edit, asked over
// its own page while the window showed another; the tray's Quit with the
// edits of two documents; the word the window gives when the quit is
// cancelled; Save all's question about the changed document, over its own
// editor. In English: the documents are found by their English tabs.
async function editQuestions(theme) {
  const app = await startApp({ repository: true, env: { ...WITH_ACCESSIBILITY, ...(theme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {}) } });
  const files = [];
  try {
    const { driver, home } = app;
    const root = join(home, ".penlore");
    mkdirSync(join(root, "imports"), { recursive: true });
    mkdirSync(join(root, "notes/manual"), { recursive: true });
    writeFileSync(join(root, "imports/Reading list.md"), "# Reading list\n\nbooks\n");
    writeFileSync(join(root, "notes/manual/Quit plan.md"), "---\ntitle: Quit plan\n---\n\n# Quit plan\n\nthe text\n");
    await setWindowSize(app, SMALL[0], SMALL[1]);
    await restyle(driver, { locale: "en", theme });
    const page = pageOf(driver, app.pid);
    await showPage(driver, { id: "imports", open: "Reading list" });
    await until("Reading list in the reader", () => page.js(`return document.querySelector("${mount("imports")} .markdown-body") !== null`));
    await page.js("document.activeElement?.blur()");
    page.keys("ctrl+e");
    await until("the editor focused", () => page.js(`return document.activeElement === document.querySelector("${mount("imports")} .plx-code-textarea")`));
    page.type("papers too ");
    await until("the typed words", () => page.js(`return document.querySelector("${mount("imports")} .plx-code-textarea").value.includes("papers too ")`));
    await page.openDoc("Quit plan");
    await page.startEdit();
    page.type("planned edit ");
    await until("the typed words", async () => (await page.editorText())?.includes("planned edit "));

    const ask = async (name, cause) => {
      const before = shownWindows();
      await cause();
      const question = await until("the question", () => shownWindows().find((id) => !before.includes(id)));
      await questionDrawn(question);
      files.push(await capture(app, name));
      // Escape answers the harmless way: the edits kept, the window open.
      execFileSync("xdotool", ["windowfocus", "--sync", question, "key", "Escape"]);
      await until("the question closed", () => !shownWindows().includes(question));
    };
    await ask(`question-changed-en-${theme}-960`, () => writeFileSync(join(root, "imports/Reading list.md"), "# Reading list\n\nbooks and papers\n"));
    await showPage(driver, { id: "notes" });
    const bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
    await ask(`question-quit-en-${theme}-960`, () => clickTrayItem(bus, "Quit"));
    await until("the word on why the window stayed", () => driver.execute(
      "return [...document.querySelectorAll('.mantine-Notification-root')].some((t) => t.textContent.startsWith('Penlore keeps running'))"));
    await painted(driver);
    files.push(await capture(app, `question-quit-cancelled-en-${theme}-960`));
    await ask(`question-overwrite-en-${theme}-960`, async () => {
      clickTrayItem(bus, "Quit");
      await answerDialog(app.pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Save all");
    });
  } finally {
    await app.stop();
  }
  return files;
}

// The words this round changed, at 960×680 in both themes: the quick-paste
// palette in Chinese (its own window, 600×500), the sync button while the
// remote holds a push (both languages), and the window telling that the
// program opened for a kept edit ended with a failure (a terminal that
// cannot start: a stand-in that ends at once).
async function noticeImages(theme) {
  const bin = join(OUT, ".notice-bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "xterm"), "#!/bin/sh\nexit 1\n", { mode: 0o755 });
  const app = await startApp({
    repository: true,
    env: { ...WITH_ACCESSIBILITY, PATH: `${bin}:/usr/bin:/bin`, ...(theme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {}) },
  });
  const files = [];
  const hold = join(app.home, "hold-pushes");
  try {
    const { driver, home, pid } = app;
    const root = join(home, ".penlore");
    // The desktop's program for Markdown files runs in a terminal.
    mkdirSync(join(home, ".local/share/applications"), { recursive: true });
    writeFileSync(join(home, ".local/share/applications/vim.desktop"),
      "[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\nMimeType=text/markdown;\n");
    mkdirSync(join(home, ".config"), { recursive: true });
    writeFileSync(join(home, ".config/mimeapps.list"), "[Default Applications]\ntext/markdown=vim.desktop\n");
    await setWindowSize(app, 1280, 800);
    await fillDataSet(app);
    await setWindowSize(app, SMALL[0], SMALL[1]);

    // The palette in Chinese, its hits of a file search.
    const bus = await until("the tray menu on the bus", () => busNameOf(pid));
    await restyle(driver, { locale: "zh", theme });
    await driver.call("set_language", { lang: "zh" });
    clickTrayItem(bus, "快速粘贴");
    await until("the palette shown", () => execFileSync(X_HELPER, ["state", "Quick Paste", String(pid)]).toString().trim() === "viewable");
    await until("the palette focused", () => execFileSync("xdotool", ["getwindowfocus", "getwindowname"]).toString().trim() === "Quick Paste");
    execFileSync("xdotool", ["type", "--delay", "30", "@notes"]);
    await until("the palette's rows", () => {
      const names = JSON.parse(execFileSync(X_HELPER, ["accessible-names", "Quick Paste", String(pid)]).toString());
      return names?.some((name) => name.includes(".md"));
    }, 60000, 250);
    execFileSync("sleep", ["1"]);
    const palette = join(OUT, `quick-paste-zh-${theme}-600.png`);
    execFileSync(X_HELPER, ["window-shot", "Quick Paste", palette, String(pid)]);
    files.push(palette);
    execFileSync("xdotool", ["key", "Escape"]);
    await until("the palette hidden", () => execFileSync(X_HELPER, ["state", "Quick Paste", String(pid)]).toString().trim() === "hidden");

    // A push the remote holds: the button counts the seconds waited.
    const remote = join(home, "remote.git");
    execFileSync("git", ["init", "-q", "--bare", remote]);
    execFileSync("git", ["-C", root, "push", "-q", remote, "main"]);
    writeFileSync(join(remote, "hooks/pre-receive"), `#!/bin/sh\nwhile [ -e "${hold}" ]; do sleep 0.1; done\n`, { mode: 0o755 });
    const set = await driver.call("set_remote", { url: remote, accessToken: null });
    if (!set.ok) throw new Error(`set_remote: ${JSON.stringify(set.error)}`);
    for (const locale of LOCALES) {
      await restyle(driver, { locale, theme });
      await showPage(driver, { id: "dashboard" });
      writeFileSync(join(root, "notes/manual", `Held ${locale}.md`), `# Held ${locale}\n`);
      writeFileSync(hold, "");
      await until("the sync button free", () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.disabled === false"));
      await driver.execute("document.querySelector('.plx-sidebar-sync').click()");
      const waiting = locale === "en" ? "Waiting for the remote, 5 s" : "等待远程仓库回应，5 秒";
      await until(`"${waiting}"`, () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.textContent.includes(arguments[0])", [waiting]), 120000, 20);
      files.push(await capture(app, `sync-held-${locale}-${theme}-960`));
      rmSync(hold);
      await until("the sync's end", () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.dataset.status === 'idle'"), 120000);
    }

    // A kept edit too large for the editor, opened in the desktop's program,
    // which ends at once: the window says so.
    const plan = "notes/manual/Release plan.md";
    writeFileSync(join(root, plan), "# Release plan\n");
    writeFileSync(join(root, STORE), keptStoreText([{ filePath: plan, content: largeNote(6 * 1024 * 1024), startContent: "# Release plan\n" }]), { mode: 0o600 });
    await restyle(driver, { locale: "en", theme }, "true");
    await answerDialog(pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
    await until("the large edit's actions", () => driver.execute(`return document.querySelector("${KEPT} .plx-kept-edit-actions button") !== null`));
    execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "^Penlore$", "windowfocus", "--sync"]);
    await until("the window focused", () => driver.execute("return document.hasFocus()"));
    await driver.execute(`[...document.querySelectorAll("${KEPT} .plx-kept-edit-actions button")].find((b) => b.textContent === "Open in another program").click()`);
    await until("the failure told", () => driver.execute(`return [...document.querySelectorAll(".mantine-Notification-root")].some((t) => t.textContent.includes("could not open"))`), 60000);
    await painted(driver);
    files.push(await capture(app, `opened-program-failed-en-${theme}-960`));
  } finally {
    if (existsSync(hold)) rmSync(hold);
    await app.stop();
    rmSync(bin, { recursive: true, force: true });
  }
  return files;
}

// The desktop's answers at 960×680, light or dark: the setup's last page in
// Chinese with the steps the desktop told, and a rebase the user left
// stopped, refused at every sync in both languages, its answer whole below
// the notes page with a note open and naming the data folder.
async function answerImages(theme) {
  const files = [];
  const env = theme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {};
  const fresh = await startApp({ env });
  try {
    const { driver } = fresh;
    await setWindowSize(fresh, SMALL[0], SMALL[1]);
    const setupStep = (name) => until(`the ${name} step`, () =>
      driver.execute(`return document.querySelector("[data-page='setup']")?.dataset.step === "${name}"`), 120000);
    const press = (label) => until(`the button ${label}`, () => driver.execute(CLICK_CONTAINING, [".plx-setup-panel button:not(:disabled)", label]));
    await restyle(driver, { locale: "zh", theme }, `document.querySelector("[data-page='setup']")?.dataset.step === "language"`);
    await press("继续");
    await setupStep("storage");
    await press("继续");
    await setupStep("editors");
    await press("配置 Penlore");
    await setupStep("done");
    await until("the setup's steps", () => driver.execute("return document.querySelectorAll('.plx-setup-results li').length >= 4"));
    await painted(driver);
    files.push(await capture(fresh, `setup-done-zh-${theme}-960`));
  } finally {
    await fresh.stop();
  }

  const app = await startApp({ repository: true, env });
  try {
    const { driver, home } = app;
    const root = join(home, ".penlore");
    write(join(root, "notes/manual/Release plan.md"), "---\ntitle: Release plan\n---\n\n# Release plan\n\n- Cut the branch on Monday\n- Tag after the last review\n");
    write(join(root, "notes/manual/Parser notes.md"), "---\ntitle: Parser notes\n---\n\n# Parser notes\n\nThe lexer keeps its position in bytes.\n");
    // `git rebase -i` stopped at an edit step, as the user left it.
    mkdirSync(join(root, ".git/rebase-merge"), { recursive: true });
    await setWindowSize(app, SMALL[0], SMALL[1]);
    for (const locale of LOCALES) {
      await restyle(driver, { locale, theme });
      await showPage(driver, { id: "notes" });
      // The documents' tab, the second, where the notes written above stand.
      await driver.execute(`document.querySelectorAll("${mount("notes")} .plx-pane-tab-button")[1].click()`);
      await showPage(driver, { id: "notes", open: "Release plan" });
      await until("the sync button free", () => driver.execute("return document.querySelector('.plx-sidebar-sync')?.disabled === false"));
      await driver.execute("document.querySelector('.plx-sidebar-sync').click()");
      await until("the refusal", () => driver.execute("return document.querySelector('.plx-sync-failure') !== null"), 120000);
      await painted(driver);
      files.push(await capture(app, `sync-refused-${locale}-${theme}-960`));
    }
  } finally {
    await app.stop();
  }
  return files;
}

async function main() {
  const setupOnly = process.env.SCREENSHOTS_ONLY === "setup";
  const noticesOnly = process.env.SCREENSHOTS_ONLY === "notices";
  const questionsOnly = process.env.SCREENSHOTS_ONLY === "question";
  const keptOnly = process.env.SCREENSHOTS_ONLY === "kept-edits";
  const answersOnly = process.env.SCREENSHOTS_ONLY === "answers";
  const pagesOnly = process.env.SCREENSHOTS_PAGES?.split(",") ?? null;
  const ours = (file) =>
    pagesOnly ? [...pagesOnly, "syncing", "sync-failed"].some((id) => file.startsWith(`${id}-`))
      : (!setupOnly || file.startsWith("setup-")) && (!questionsOnly || file.startsWith("question-")) &&
        (!keptOnly || file.startsWith("kept-edits-") || file.startsWith("moved-question-")) &&
        (!noticesOnly || ["quick-paste-", "sync-held-", "opened-program-failed-"].some((start) => file.startsWith(start))) &&
        (!answersOnly || ["setup-done-", "sync-refused-", "kept-edits-not-kept-"].some((start) => file.startsWith(start)));
  mkdirSync(OUT, { recursive: true });
  for (const file of readdirSync(OUT)) {
    if (file.endsWith(".png") && ours(file)) rmSync(join(OUT, file));
  }
  const saved = [];
  if (pagesOnly) {
    for (const run of RUNS) run.pages = run.pages.filter((page) => pagesOnly.includes(page.id));
    await pageImages(saved);
    for (const file of saved) console.log(file);
    return;
  }
  if (keptOnly) {
    for (const theme of THEMES) saved.push(...await keptEdits(theme), ...await keepFailure(theme));
    for (const file of saved) console.log(file);
    return;
  }
  if (noticesOnly) {
    for (const theme of THEMES) saved.push(...await noticeImages(theme));
    for (const file of saved) console.log(file);
    return;
  }
  if (answersOnly) {
    for (const theme of THEMES) saved.push(...await answerImages(theme), ...await keepFailure(theme));
    for (const file of saved) console.log(file);
    return;
  }

  // The setup wizard, as a first start shows it, and its end after a
  // failed first sync.
  const fresh = questionsOnly ? null : await startApp();
  if (fresh) try {
    await setWindowSize(fresh, 1280, 800);
    for (const locale of LOCALES) {
      for (const theme of THEMES) {
        await restyle(fresh.driver, { locale, theme }, `document.querySelector(".plx-setup-step") !== null`);
        await painted(fresh.driver);
        saved.push(await capture(fresh, `setup-${locale}-${theme}-1280`));
      }
    }
    await setWindowSize(fresh, SMALL[0], SMALL[1]);
    for (const theme of THEMES) saved.push(await failedFirstSync(fresh, theme));
  } finally {
    await fresh.stop();
  }
  if (setupOnly) {
    for (const file of saved) console.log(file);
    return;
  }
  // The delete question over the notes page in both languages, on a light
  // desktop and on a dark one (GTK's dark theme, with the page's).
  for (const theme of THEMES) saved.push(...await questions(theme), ...await editQuestions(theme));
  if (questionsOnly) {
    for (const file of saved) console.log(file);
    return;
  }

  await pageImages(saved);
  for (const theme of THEMES) {
    saved.push(...await keptEdits(theme), ...await keepFailure(theme), ...await noticeImages(theme), ...await answerImages(theme));
  }
  for (const file of saved) console.log(file);
}

// Every page of RUNS over the data set, then the sync button syncing and failing.
async function pageImages(saved) {
  const app = await startApp({ repository: true });
  try {
    await setWindowSize(app, 1280, 800);
    await fillDataSet(app);
    const { driver } = app;
    for (const run of RUNS) {
      if (run.pages.length === 0) continue;
      await setWindowSize(app, run.width, run.height);
      await restyle(driver, run);
      for (const page of run.pages) {
        await showPage(driver, page);
        saved.push(await capture(app, `${page.id}-${run.locale}-${run.theme}-${run.width}${run.split ? `-list${run.split}` : ""}`, page));
      }
    }
    saved.push(...await lastingSyncFailure(app));
  } finally {
    await app.stop();
  }
}

await main();
