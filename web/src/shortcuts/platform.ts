// Whether the web view runs on an Apple platform, whose copy and paste keys
// are Cmd+C and Cmd+V: only there do Ctrl+C and Ctrl+V need the help of the
// control copy/paste option.
export function isApplePlatform(): boolean {
  const platform = globalThis.navigator?.platform ?? "";
  return /mac|iphone|ipad|ipod/i.test(platform);
}
