import { describe, expect, it } from "vitest";
import { LocalImageCache } from "./image-cache";
import { imageMimeType, resolveLocalImagePath } from "./image-path";

describe("resolveLocalImagePath", () => {
  const doc = "notes/manual/doc.md";
  it.each([
    ["img/a.png", doc, "notes/manual/img/a.png"],
    ["/clips/2024-05-01/a.png", doc, "clips/2024-05-01/a.png"],
    ["clips/2024-05-01/a.png", doc, "clips/2024-05-01/a.png"],
    ["claude-config/x/b.JPG", doc, "claude-config/x/b.JPG"],
    ["  img\\a.gif?v=2#top ", "notes\\manual\\doc.md", "notes/manual/img/a.gif"],
    ["./a.webp", doc, "notes/manual/./a.webp"],
    ["a.svg", "doc.md", "a.svg"],
    ["pics/a.avif", "/home/u/docs/readme.md", "/home/u/docs/pics/a.avif"],
    ["C:/pics/a.png", doc, null],
    ["c:/pics/a.png", doc, null],
    ["data:image/png;base64,AAAA", doc, null],
    ["HTTPS://x.org/a.png", doc, null],
    ["http:a.png", doc, null],
    ["blob:abc", doc, null],
    ["file:///etc/a.png", doc, null],
    ["//host/a.png", doc, null],
    ["", doc, null],
    ["?x=1", doc, null],
    ["a.png", "", null],
    ["../secret.png", doc, null],
    ["img/../../a.png", doc, null],
    ["/notes/../x.png", doc, null],
    ["a.txt", doc, null],
    ["a", doc, null],
    ["fifo.png.md", doc, null],
  ])("%j in %j gives %j", (source, document, expected) => {
    expect(resolveLocalImagePath(source, document)).toBe(expected);
  });

  it("needs both a source and a document", () => {
    expect(resolveLocalImagePath(undefined, doc)).toBeNull();
    expect(resolveLocalImagePath("a.png", null)).toBeNull();
  });
});

describe("imageMimeType", () => {
  it.each([
    ["a/b.png", "image/png"],
    ["a/b.JPG", "image/jpeg"],
    ["b.jpeg?x.gif", "image/jpeg"],
    ["b.svg#frag", "image/svg+xml"],
    ["b.webp", "image/webp"],
    ["dir.v2/noext", "image/png"],
  ])("%s is %s", (path, type) => {
    expect(imageMimeType(path)).toBe(type);
  });
});

describe("LocalImageCache", () => {
  it("drops the oldest stored entry past the count, whatever was read", () => {
    const cache = new LocalImageCache(3, 1e9);
    for (const k of ["a", "b", "c"]) cache.store(`${k}.png`, "AAAA");
    cache.get("a.png");
    cache.store("d.png", "AAAA");
    expect(cache.keys()).toEqual(["b.png", "c.png", "d.png"]);
  });

  it("storing a key again makes it the newest", () => {
    const cache = new LocalImageCache(3, 1e9);
    for (const k of ["a", "b", "c", "a", "d"]) cache.store(`${k}.png`, "AAAA");
    expect(cache.keys()).toEqual(["c.png", "a.png", "d.png"]);
  });

  it("keeps 160 entries by default", () => {
    const cache = new LocalImageCache();
    for (let i = 0; i < 161; i++) cache.store(`${i}.png`, "AAAA");
    expect(cache.size).toBe(160);
    expect(cache.get("0.png")).toBeUndefined();
  });

  it("drops the oldest entries past the byte budget", () => {
    const url = "data:image/png;base64,".length;
    const cache = new LocalImageCache(100, 2 * (url + 400), 1000);
    const payload = "A".repeat(400);
    for (const k of ["a", "b", "c"]) cache.store(`${k}.png`, payload);
    expect(cache.keys()).toEqual(["b.png", "c.png"]);
    expect(cache.byteSize).toBe(2 * (url + 400));
  });

  it("returns a large image without keeping it, and forgets an older copy", () => {
    const cache = new LocalImageCache(100, 1e9, 300);
    cache.store("big.png", "AAAA");
    const url = cache.store("big.png", "A".repeat(404));
    expect(url).toBe(`data:image/png;base64,${"A".repeat(404)}`);
    expect(cache.get("big.png")).toBeUndefined();
    expect(cache.byteSize).toBe(0);
  });

  it("gives a versioned reader only the picture kept for that version", () => {
    const cache = new LocalImageCache();
    cache.store("a.png", "AAAA", "1");
    expect(cache.get("a.png", "1")).toBe("data:image/png;base64,AAAA");
    expect(cache.get("a.png", "2")).toBeUndefined();
    expect(cache.get("a.png")).toBe("data:image/png;base64,AAAA");
    cache.store("a.png", "BBBB", "2");
    expect(cache.get("a.png", "1")).toBeUndefined();
    expect(cache.get("a.png", "2")).toBe("data:image/png;base64,BBBB");
  });

  it("builds the data URL from the path's type", () => {
    expect(new LocalImageCache().store("x/y.svg", "PHN2Zz4=")).toBe("data:image/svg+xml;base64,PHN2Zz4=");
  });
});
