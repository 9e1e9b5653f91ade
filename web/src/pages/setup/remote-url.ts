// The forms of a remote URL that Penlore syncs with, checked before the
// wizard goes on and before the settings save it: git's own URL forms
// (scp-like user@host:path, ssh://, https://, http://, git://, file://) and
// absolute local paths. The desktop side refuses the same texts when it
// stores a remote; both read one case table.

export type RemoteUrlProblem = "form" | "transport";

const SCHEMES = new Set(["ssh", "git+ssh", "ssh+git", "https", "http", "git", "file"]);
const NAME_LIKE = /^[A-Za-z0-9+.-]*$/;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
// eslint-disable-next-line no-control-regex
const BLANK_OR_CONTROL = /[\u0000-\u0020\u007f]/;

function validAuthority(authority: string): boolean {
  const at = authority.lastIndexOf("@");
  const hostPort = at >= 0 ? authority.slice(at + 1) : authority;
  if (hostPort.startsWith("[")) return hostPort.indexOf("]") > 1;
  const host = hostPort.split(":")[0];
  return host !== "" && !BLANK_OR_CONTROL.test(host);
}

/** What is wrong with the URL, or null; the empty text (no remote) is fine. */
export function remoteUrlProblem(text: string): RemoteUrlProblem | null {
  const url = text.trim();
  if (url === "") return null;
  // git would read a leading '-' as an option of ssh or of itself.
  if (url.startsWith("-") || CONTROL.test(url)) return "form";
  // "transport::address" runs the program git-remote-<transport>.
  const helper = url.indexOf("::");
  if (helper >= 0 && NAME_LIKE.test(url.slice(0, helper))) return "transport";
  const colon = url.indexOf(":");
  const slash = url.indexOf("/");
  const sep = url.indexOf("://");
  if (sep >= 0 && sep === colon) {
    const scheme = url.slice(0, sep).toLowerCase();
    if (!SCHEMES.has(scheme)) return "transport";
    let rest = url.slice(sep + 3);
    if (scheme === "file") {
      if (rest.startsWith("localhost/")) rest = rest.slice(9);
      return rest.length > 1 && rest.startsWith("/") ? null : "form";
    }
    const pathStart = rest.indexOf("/");
    if (pathStart < 0 || pathStart + 1 >= rest.length) return "form";
    return validAuthority(rest.slice(0, pathStart)) ? null : "form";
  }
  // git reads a ':' before any '/' as the scp-like form [user@]host:path.
  if (colon >= 0 && (slash < 0 || colon < slash)) {
    let host = url.slice(0, colon);
    const at = host.lastIndexOf("@");
    if (at >= 0) host = host.slice(at + 1);
    return host === "" || BLANK_OR_CONTROL.test(host) || colon + 1 >= url.length ? "form" : null;
  }
  // Any other text is a local path to git; only an absolute one names the
  // same folder whatever git's working directory.
  return url.startsWith("/") ? null : "form";
}
