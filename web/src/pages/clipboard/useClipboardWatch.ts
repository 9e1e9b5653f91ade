import { useCallback, useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { clipboardPrivacyAccepted } from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n } from "../../i18n";
import { useAppStore } from "../../stores";
import { isSavableClipText } from "./clip-list";

/**
 * The clipboard watcher as the clipboard page drives it: its state, the
 * switch (the privacy notice first, until it is accepted, also for the tray's
 * start), and saving the current clipboard by hand; `onSaved` reads the
 * history again after such a save.
 */
export function useClipboardWatch(onSaved: () => void) {
  const t = useI18n((s) => s.t);
  const status = useAppStore((s) => s.clipboardStatus);
  const watching = status?.watching ?? false;
  const refreshStatus = useCallback(() => void useAppStore.getState().refreshClipboardStatus(), []);
  const [privacyOpen, setPrivacyOpen] = useState(false);

  const startWatch = async () => {
    try {
      await invoke("start_clipboard_watch");
    } catch (error) {
      toastError(error);
    }
    refreshStatus();
  };

  const toggleWatchOn = async () => {
    if (clipboardPrivacyAccepted()) await startWatch();
    else setPrivacyOpen(true);
  };

  const toggleWatch = async () => {
    if (watching) {
      try {
        await invoke("stop_clipboard_watch");
      } catch (error) {
        toastError(error);
      }
      refreshStatus();
    } else {
      await toggleWatchOn();
    }
  };

  const saveCurrentClipboard = async () => {
    let text: string | null;
    try {
      text = await invoke("plugin:clipboard-manager|read_text");
    } catch (error) {
      toastError(error);
      return;
    }
    if (!isSavableClipText(text)) {
      showToast(t("clipboard.tooShort"));
      return;
    }
    try {
      await invoke("save_clipboard_now", { content: text });
    } catch (error) {
      toastError(error);
      return;
    }
    showToast(t("clipboard.saved"));
    onSaved();
    refreshStatus();
  };

  // The tray's clipboard item asks for a start (and brings the window up on
  // this page): the privacy notice first while it was never accepted.
  const trayStart = useAppStore((s) => s.pendingClipboardStart);
  useEffect(() => {
    if (!trayStart) return;
    useAppStore.getState().consumeClipboardStart();
    void toggleWatchOn();
  }, [trayStart]);

  return {
    status,
    watching,
    refreshStatus,
    privacyOpen,
    /** The privacy notice's answer: enable starts the watcher. */
    answerPrivacy: (enable: boolean) => {
      setPrivacyOpen(false);
      if (enable) void startWatch();
    },
    toggleWatch,
    saveCurrentClipboard,
  };
}
