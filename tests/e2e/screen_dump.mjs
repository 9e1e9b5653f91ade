// The display as X's own dump tool reads it: `xwd -root` assembles the root
// window from the windows on it, each read in its own visual, as screen
// captures do; `xwd -id` is one window's own image. Both are read here from
// the XWD format (TrueColor or DirectColor, 24 or 32 bits a pixel).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

const HEADER_FIELDS = ["headerSize", "fileVersion", "pixmapFormat", "depth", "width", "height", "xOffset", "byteOrder",
  "bitmapUnit", "bitmapBitOrder", "bitmapPad", "bitsPerPixel", "bytesPerLine", "visualClass", "redMask", "greenMask",
  "blueMask", "bitsPerRgb", "colormapEntries", "colours"];
const TRUE_COLOR = 4;
const DIRECT_COLOR = 5;
const Z_PIXMAP = 2;

const shift = (mask) => 31 - Math.clz32(mask & -mask);

/** An XWD dump as {width, height, rgb(x, y) → [r, g, b]}. */
export function parseXwd(bytes) {
  const header = Object.fromEntries(HEADER_FIELDS.map((name, i) => [name, bytes.readUInt32BE(i * 4)]));
  assert.equal(header.pixmapFormat, Z_PIXMAP, "a ZPixmap dump");
  assert.ok([TRUE_COLOR, DIRECT_COLOR].includes(header.visualClass), `visual class ${header.visualClass}`);
  assert.ok(header.bitsPerPixel === 32 || header.bitsPerPixel === 24, `bits per pixel ${header.bitsPerPixel}`);
  const masks = [header.redMask, header.greenMask, header.blueMask];
  // DirectColor: each channel's field is an index into the dumped colour map.
  const ramps = masks.map(() => new Map());
  if (header.visualClass === DIRECT_COLOR) {
    for (let i = 0; i < header.colours; i++) {
      const entry = header.headerSize + i * 12;
      const pixel = bytes.readUInt32BE(entry);
      masks.forEach((mask, channel) =>
        ramps[channel].set((pixel & mask) >>> shift(mask), bytes.readUInt16BE(entry + 4 + channel * 2) >> 8));
    }
  }
  const data = header.headerSize + header.colours * 12;
  const bytesPerPixel = header.bitsPerPixel / 8;
  const read = header.byteOrder === 0 ? (o) => bytes.readUIntLE(o, bytesPerPixel) : (o) => bytes.readUIntBE(o, bytesPerPixel);
  return {
    width: header.width,
    height: header.height,
    rgb(x, y) {
      const pixel = read(data + y * header.bytesPerLine + x * bytesPerPixel);
      return masks.map((mask, channel) => {
        const field = (pixel & mask) >>> shift(mask);
        return ramps[channel].get(field) ?? field;
      });
    },
  };
}

const dump = (args, env) => parseXwd(execFileSync("xwd", ["-silent", ...args], { env, maxBuffer: 64 << 20 }));

/** The whole display, as a screen capture shows it. */
export const screenImage = (env = process.env) => dump(["-root"], env);
/** One window's own image. */
export const windowImage = (id, env = process.env) => dump(["-id", String(id)], env);

/**
 * How a part of `image` (at x, y, of `other`'s size) compares with `other`:
 * the share of pixels that differ by more than a rounding in any channel,
 * and `other`'s own spread (distinct colours, share of near-black pixels).
 */
export function compareRegion(image, x, y, other) {
  let differing = 0;
  let black = 0;
  const colours = new Set();
  for (let row = 0; row < other.height; row++) {
    for (let col = 0; col < other.width; col++) {
      const want = other.rgb(col, row);
      const got = image.rgb(x + col, y + row);
      if (want.some((v, i) => Math.abs(v - got[i]) > 8)) differing++;
      if (want.every((v) => v < 16)) black++;
      colours.add(want.join());
    }
  }
  const total = other.width * other.height;
  return { differing: differing / total, colours: colours.size, black: black / total };
}
