import { useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { localImageCache } from "../markdown/image-cache";

export interface ClipThumbnailProps {
  /** Repository-relative path of the image. */
  path: string;
  /** Tells one file at `path` from the next (its time and size): a new one is read again. */
  version?: string;
  selected?: boolean;
}

/**
 * The picture of a screenshot clip or an imported image in a list row: the
 * cached image at once (else a grey placeholder of the same size), then the
 * image as read now. A failed read keeps what is shown.
 */
export function ClipThumbnail({ path, version, selected = false }: ClipThumbnailProps) {
  const [shown, setShown] = useState<{ path: string; version?: string; url: string } | null>(null);

  useEffect(() => {
    let current = true;
    invoke("read_file_base64", { filePath: path }).then(
      (base64) => {
        if (current) setShown({ path, version, url: localImageCache.store(path, base64, version) });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [path, version]);

  const url = shown?.path === path && shown.version === version ? shown.url : localImageCache.get(path, version);
  return (
    <span className="plx-clip-thumbnail" data-selected={selected ? "true" : "false"}>
      {url ? <img className="plx-static-image" src={url} alt="" draggable={false} /> : null}
    </span>
  );
}
