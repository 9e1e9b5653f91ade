// Copying a text to the system clipboard while the clipboard watcher runs
// would record the copy as a new clip. The watcher is stopped for the copy
// and started again once the clipboard holds the text; a started watcher
// takes the clipboard's current text, and a picture that the desktop side
// copied, as already seen.
import type { invoke as bridgeInvoke } from "../../bridge";
import type { ClipCopy } from "./clip-text";

/** How long the clipboard is left to settle before the watcher starts again. */
export const WATCH_RESTART_DELAY_MS = 200;

export interface CopyDeps {
  invoke: typeof bridgeInvoke;
  wait?: (ms: number) => Promise<void>;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Writes `content` to the system clipboard: a text, or the picture of an
 * image file (with its path as text). While `watching`: stop the watcher,
 * write, then (only when the stop succeeded, whether or not the write did)
 * wait 200 ms, start it again and call `afterRestart`. The first failure is
 * thrown once the watcher is back.
 */
export async function copyWhileWatching(
  deps: CopyDeps,
  content: ClipCopy,
  watching: boolean,
  afterRestart?: () => void,
): Promise<void> {
  const { invoke, wait = sleep } = deps;
  const write = () =>
    typeof content === "string"
      ? invoke("plugin:clipboard-manager|write_text", { text: content })
      : invoke("copy_clip_image", { filePath: content.imagePath });
  if (!watching) {
    await write();
    return;
  }
  let failure: { error: unknown } | null = null;
  let stopped = true;
  try {
    await invoke("stop_clipboard_watch");
  } catch (error) {
    stopped = false;
    failure = { error };
  }
  try {
    await write();
  } catch (error) {
    failure ??= { error };
  }
  if (stopped) {
    await wait(WATCH_RESTART_DELAY_MS);
    try {
      await invoke("start_clipboard_watch");
    } catch (error) {
      failure ??= { error };
    }
    afterRestart?.();
  }
  if (failure) throw failure.error;
}
