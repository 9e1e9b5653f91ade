export interface PathTitleProps {
  /** A repository-relative or absolute path with '/' separators. */
  path: string;
}

/**
 * A path as a detail toolbar's title: the file name first, kept whole as
 * long as there is room, then its folder in a muted tone, which is cut
 * first. The toolbar's tooltip carries the whole path.
 */
export function PathTitle({ path }: PathTitleProps) {
  const slash = path.lastIndexOf("/");
  if (slash < 0 || slash === path.length - 1) return <>{path}</>;
  return (
    <span className="plx-path-title">
      <span className="plx-path-title-name">{path.slice(slash + 1)}</span>
      <span className="plx-path-title-folder">{path.slice(0, slash)}</span>
    </span>
  );
}
