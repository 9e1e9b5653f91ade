// Which repository (or local) file an image address of a document names.

const NOT_LOCAL = /^(https?:|data:|blob:|file:|[A-Za-z]:\/|\/\/)/i;
const REPOSITORY_FOLDERS = ["clips/", "imports/", "notes/", "conversations/", "plans/", "claude-config/"];
const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "avif"]);

function extensionOf(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot === -1 ? "" : name.slice(dot + 1).toLowerCase();
}

/**
 * The path to read an image from: repository-relative, or absolute for an
 * image beside a file outside the repository. Nothing for web and data
 * addresses, drive paths, addresses that climb with "..", and files that are
 * not images by their extension.
 */
export function resolveLocalImagePath(
  source: string | null | undefined,
  documentPath: string | null | undefined,
): string | null {
  if (!source || !documentPath) return null;
  const cleaned = source.trim().replace(/\\/g, "/").split(/[?#]/, 1)[0];
  if (cleaned === "" || NOT_LOCAL.test(cleaned)) return null;

  let resolved: string;
  if (cleaned.startsWith("/")) {
    resolved = cleaned.slice(1);
  } else if (REPOSITORY_FOLDERS.some((folder) => cleaned.startsWith(folder))) {
    resolved = cleaned;
  } else {
    const doc = documentPath.replace(/\\/g, "/");
    const slash = doc.lastIndexOf("/");
    resolved = slash === -1 ? cleaned : `${doc.slice(0, slash)}/${cleaned}`;
  }
  if (resolved.split("/").includes("..")) return null;
  if (!IMAGE_EXTENSIONS.has(extensionOf(resolved))) return null;
  return resolved;
}

/** The media type of an image by its path ("png" when it has no extension). */
export function imageMimeType(path: string): string {
  const extension = extensionOf(path.split(/[?#]/, 1)[0]) || "png";
  if (extension === "jpg" || extension === "jpeg") return "image/jpeg";
  if (extension === "svg") return "image/svg+xml";
  return `image/${extension}`;
}
