import { imageMimeType } from "./image-path";

/** Most images kept, and most characters of data URLs kept, for the whole window. */
export const IMAGE_CACHE_MAX_ENTRIES = 160;
export const IMAGE_CACHE_MAX_BYTES = 64 * 1024 * 1024;
/** An image larger than this (decoded) is shown but never kept. */
export const IMAGE_CACHE_MAX_IMAGE_BYTES = 8 * 1024 * 1024;

function decodedSize(base64: string): number {
  const padding = base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

/**
 * Images read from the repository, as data URLs, in the order they were
 * stored: storing a key again makes it the newest; reading does not change
 * the order. The oldest go first when either limit is passed. A document
 * shown again displays its images from here at once while the fresh read runs.
 */
export class LocalImageCache {
  private readonly entries = new Map<string, { url: string; version?: string }>();
  private bytes = 0;

  constructor(
    private readonly maxEntries = IMAGE_CACHE_MAX_ENTRIES,
    private readonly maxBytes = IMAGE_CACHE_MAX_BYTES,
    private readonly maxImageBytes = IMAGE_CACHE_MAX_IMAGE_BYTES,
  ) {}

  /**
   * The image kept for `path`; with a `version` (what tells one file at that name from
   * the next), only when it was kept for that version: a file replaced under its name
   * never shows the picture of the one before.
   */
  get(path: string, version?: string): string | undefined {
    const entry = this.entries.get(path);
    if (entry === undefined || (version !== undefined && entry.version !== version)) return undefined;
    return entry.url;
  }

  /** Builds the data URL of an image read as Base64, keeps it when it fits, and returns it. */
  store(path: string, base64: string, version?: string): string {
    const url = `data:${imageMimeType(path)};base64,${base64}`;
    this.remove(path);
    if (decodedSize(base64) > this.maxImageBytes || url.length > this.maxBytes) return url;
    this.entries.set(path, { url, version });
    this.bytes += url.length;
    for (const [oldest] of this.entries) {
      if (this.entries.size <= this.maxEntries && this.bytes <= this.maxBytes) break;
      this.remove(oldest);
    }
    return url;
  }

  get size(): number {
    return this.entries.size;
  }

  /** Characters of data URL text held. */
  get byteSize(): number {
    return this.bytes;
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }

  private remove(path: string): void {
    const old = this.entries.get(path);
    if (old === undefined) return;
    this.entries.delete(path);
    this.bytes -= old.url.length;
  }
}

/** The one cache of the window, shared by the reader and the clip thumbnails. */
export const localImageCache = new LocalImageCache();
