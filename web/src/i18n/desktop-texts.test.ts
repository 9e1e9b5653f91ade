import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { compileCatalog, desktopTextReader, isGlue, readText, templateParts } from "./desktop-texts";
import { desktopZh } from "./desktop-zh";

const ROOT = new URL("../../../", import.meta.url).pathname;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(cpp|h)$/.test(name) ? [path] : [];
  });
}

const ESCAPES: Record<string, string> = { n: "\n", t: "\t", '"': '"', "'": "'", "\\": "\\" };

/**
 * The text of the C++ string literals (adjacent ones joined) that start at
 * `at`, and where they end; null where no literal stands there.
 */
function literalAt(source: string, at: number): { text: string; end: number } | null {
  let text = "";
  let i = at;
  let found = false;
  for (;;) {
    // Blanks and comments between adjacent literals.
    const gap = /^(?:\s+|\/\/[^\n]*|\/\*[\s\S]*?\*\/)*/.exec(source.slice(i))!;
    i += gap[0].length;
    if (source[i] !== '"') return found ? { text, end: i } : null;
    found = true;
    for (i++; source[i] !== '"'; i++) {
      if (source[i] !== "\\") {
        text += source[i];
        continue;
      }
      const code = source[++i];
      if (code === "u") {
        text += String.fromCharCode(parseInt(source.slice(i + 1, i + 5), 16));
        i += 4;
      } else {
        expect(ESCAPES[code], `escape \\${code}`).toBeDefined();
        text += ESCAPES[code];
      }
    }
    i++;
  }
}

/** `source` with its comments blanked, lines kept: a comment may quote a mark. */
function withoutComments(source: string): string {
  return source.replace(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|\/\/[^\n]*|\/\*[\s\S]*?\*\//g, (token) =>
    token.startsWith("/") ? token.replace(/[^\n]/g, " ") : token,
  );
}

/** Every window_text("…") of the desktop's sources, with where it stands. */
function markedTexts(): { text: string; where: string }[] {
  const found: { text: string; where: string }[] = [];
  for (const file of [...sourceFiles(join(ROOT, "core/src")), ...sourceFiles(join(ROOT, "desktop/src"))]) {
    const source = withoutComments(readFileSync(file, "utf8"));
    for (const mark of source.matchAll(/\bwindow_text\(/g)) {
      const where = `${relative(ROOT, file)}:${source.slice(0, mark.index).split("\n").length}`;
      const literal = literalAt(source, mark.index + mark[0].length);
      // The mark's own declaration takes a parameter, not a text.
      if (!literal) {
        expect(where, "window_text takes a string literal").toMatch(/^core\/src\/utils\/window_text\.h:/);
        continue;
      }
      expect(source.slice(literal.end).trimStart()[0], `${where}: window_text takes literals alone`).toBe(")");
      found.push({ text: literal.text, where });
    }
  }
  return found;
}

describe("the desktop's texts in Chinese", () => {
  const marked = markedTexts();
  const slotsOf = (text: string) => templateParts(text).slots.sort();

  it("hold every text the desktop marks, and none it no longer writes", () => {
    expect(marked.length).toBeGreaterThan(20);
    const missing = new Map(marked.filter(({ text }) => !Object.hasOwn(desktopZh, text)).map(({ text, where }) => [text, where]));
    expect([...missing].map(([text, where]) => `${where}: ${JSON.stringify(text)}`), "texts without Chinese").toEqual([]);
    const written = new Set(marked.map(({ text }) => text));
    expect(Object.keys(desktopZh).filter((text) => !written.has(text)), "Chinese of texts no longer written").toEqual([]);
  });

  it("fill the same placeholders, in Chinese words", () => {
    for (const [english, chinese] of Object.entries(desktopZh)) {
      expect([english, slotsOf(chinese)]).toEqual([english, slotsOf(english)]);
      expect(chinese, english).toMatch(/[^\u0000-\u007f]/);
    }
  });

  it("are templates the window can read back", () => {
    for (const english of Object.keys(desktopZh)) {
      const { fixed, slots } = templateParts(english);
      // Two values side by side could be cut anywhere.
      expect([english, fixed.slice(1, -1).some((part) => part === "")]).toEqual([english, false]);
      expect([english, new Set(slots).size]).toEqual([english, slots.length]);
      // Words of their own, or a mark that joins two texts.
      if (isGlue(fixed)) expect([english, slots.length]).toEqual([english, 2]);
      // Placeholders as the window reads them, nothing fmt would read otherwise.
      expect(english.replace(/\{[A-Za-z0-9_]*\}/g, ""), english).not.toMatch(/[{}]/);
    }
  });
});

describe("reading a desktop text", () => {
  const catalog = {
    "Synced to Git": "已同步到 Git",
    "Push failed: {}": "推送失败：{0}",
    "Push failed: {} commits unpushed": "推送失败：{0} 个提交未推送",
    "Network connection failed.": "网络连接失败。",
    "A rebase stopped in {folder}: run `git rebase --continue`.": "{folder} 中有一个停下的变基：运行 `git rebase --continue`。",
    "{} Nothing was pushed.": "{0} 没有推送任何内容。",
    "Copied {} to {}": "已把 {0} 复制到 {1}",
    "Moved {1} to {0}": "已把 {0} 移动到 {1}",
    "kept {}": "保留了 {0}",
    "{}; {}": "{0}；{1}",
  };
  const templates = compileCatalog(catalog);

  it.each([
    ["a whole text", "Synced to Git", "已同步到 Git"],
    ["a value that is no text stays", "Push failed: fatal: bad object", "推送失败：fatal: bad object"],
    ["the most specific template first", "Push failed: 3 commits unpushed", "推送失败：3 个提交未推送"],
    ["a value that is a text, in its words", "Push failed: Network connection failed.", "推送失败：网络连接失败。"],
    ["a named placeholder", "A rebase stopped in ~/.penlore: run `git rebase --continue`. Nothing was pushed.", "~/.penlore 中有一个停下的变基：运行 `git rebase --continue`。 没有推送任何内容。"],
    ["values in order", "Copied a to b", "已把 a 复制到 b"],
    ["values by their numbers", "Moved a to b", "已把 b 移动到 a"],
    ["texts joined", "Synced to Git; kept a.md; kept b; c.md", "已同步到 Git；保留了 a.md；保留了 b; c.md"],
    ["a join of something else is no text", "fatal: a; b", null],
    ["no template", "Something new", null],
    ["a text cut short", "Synced to Gi", null],
    ["an empty value", "Push failed: ", null],
  ])("%s", (_name, text, expected) => {
    expect(readText(templates, text)).toBe(expected);
  });

  it("shows a text as it came in English and where no template reads it", () => {
    const read = desktopTextReader({ zh: catalog });
    expect(read("en", "Synced to Git")).toBe("Synced to Git");
    expect(read("zh", "Synced to Git")).toBe("已同步到 Git");
    expect(read("zh", "Something new")).toBe("Something new");
  });

  it("reads a failure's words before git's output and leaves the output behind its mark", () => {
    const read = desktopTextReader({ zh: catalog });
    expect(read("zh", "Push failed: Network connection failed. Details: fatal: Synced to Git")).toBe(
      "推送失败：网络连接失败。 Details: fatal: Synced to Git",
    );
  });
});
