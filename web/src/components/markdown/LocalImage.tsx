import { ImageOff } from "lucide-react";
import { useEffect, useState, type ImgHTMLAttributes } from "react";
import { invoke } from "../../bridge";
import { localImageCache } from "./image-cache";
import { resolveLocalImagePath } from "./image-path";

export type LocalImageState = "loading" | "ready" | "error";

interface LocalImageProps extends ImgHTMLAttributes<HTMLImageElement> {
  /** The document's path, against which relative sources resolve. */
  documentPath?: string;
}

interface Shown {
  path: string;
  url: string | undefined;
  state: LocalImageState;
}

/**
 * An image of a document. Repository files cannot be loaded by address in the
 * web view, so an image that resolves to a local path is read through the
 * desktop side and shown as a data URL (from the shared cache at once, then
 * from the fresh read). Its state is on `data-penlore-local-image-state`.
 */
export function LocalImage({ src, alt, documentPath, ...rest }: LocalImageProps) {
  const source = typeof src === "string" ? src : undefined;
  const path = resolveLocalImagePath(source, documentPath);
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    if (path === null) return;
    let current = true;
    setShown({ path, url: localImageCache.get(path), state: "loading" });
    invoke("read_file_base64", { filePath: path }).then(
      (base64) => {
        if (current) setShown({ path, url: localImageCache.store(path, base64), state: "ready" });
      },
      () => {
        if (current) setShown((old) => ({ path, url: old?.path === path ? old.url : undefined, state: "error" }));
      },
    );
    return () => {
      current = false;
    };
  }, [path]);

  const common = { ...rest, alt: alt ?? "", draggable: false, className: "plx-markdown-image" };
  if (path === null) return <img {...common} src={source || undefined} />;
  // Until the first answer for this path, the cache shows.
  const state = shown?.path === path ? shown : { url: localImageCache.get(path), state: "loading" as const };
  if (state.state === "error" && state.url === undefined) return <MissingImage alt={alt ?? ""} path={path} />;
  // Nothing yet: no address either. The address as written names no file the
  // web view can load, so it showed a broken picture until the read answered
  // (every first showing of an image, for seconds on a busy machine).
  if (state.url === undefined) return <img {...common} alt="" aria-busy data-penlore-local-image-state={state.state} />;
  return <img {...common} src={state.url} data-penlore-local-image-state={state.state} />;
}

/** An image that could not be read: its alternative text (else its file name) in place of a broken picture. */
function MissingImage({ alt, path }: { alt: string; path: string }) {
  const text = alt.trim() || path.slice(path.lastIndexOf("/") + 1);
  return (
    <span className="plx-markdown-image-missing" role="img" aria-label={text} title={path} data-penlore-local-image-state="error">
      <ImageOff className="plx-icon plx-icon-size-xs" aria-hidden />
      {text}
    </span>
  );
}
