import { invoke, type RuntimeInfo } from "../bridge";

// The runtime family and operating system, asked once per page load. When the
// desktop side cannot answer, the browser's own description decides.

let answer: Promise<RuntimeInfo> | null = null;

function guessedRuntime(): RuntimeInfo {
  const nav = globalThis.navigator;
  const text = `${nav?.userAgent ?? ""} ${nav?.platform ?? ""}`.toLowerCase();
  const os = /android/.test(text)
    ? "android"
    : /iphone|ipad|ipod/.test(text)
      ? "ios"
      : /mac/.test(text)
        ? "macos"
        : /win/.test(text)
          ? "windows"
          : "linux";
  return { family: os === "android" || os === "ios" ? "mobile" : "desktop", os };
}

export function runtimeInfo(): Promise<RuntimeInfo> {
  answer ??= invoke("get_runtime_info").catch(guessedRuntime);
  return answer;
}
