import { invoke } from "../../bridge";
import { useCopyFeedback } from "../../components";
import { toastError } from "../../components/toast";
import { useAppStore } from "../../stores";
import { clipCopyContent, type ClipCopy } from "./clip-text";
import { copyWhileWatching } from "./copy-while-watching";

/**
 * Copying a clip back to the clipboard, a screenshot as its picture (without
 * the watcher saving it again); `copied` names the mark of the last copy for
 * a moment.
 */
export function useClipCopy() {
  const copyMark = useCopyFeedback();

  const copyText = async (content: ClipCopy, mark: string) => {
    try {
      await copyWhileWatching({ invoke }, content, useAppStore.getState().clipboardStatus?.watching ?? false);
    } catch (error) {
      toastError(error, "common.copyFailed");
      return;
    }
    copyMark.markCopied(mark);
  };

  const copyClip = async (clip: string) => {
    let raw: string;
    try {
      raw = await invoke("read_file", { filePath: clip });
    } catch (error) {
      console.error(`Reading ${clip} failed:`, error);
      return;
    }
    await copyText(clipCopyContent(clip, raw), clip);
  };

  return { copied: copyMark.copied, copyText, copyClip };
}
