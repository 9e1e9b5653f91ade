import {
  invoke,
  openChannel,
  type CommandArgs,
  type DesktopSettings,
  type DownloadEvent,
} from "../bridge";

// The self-update flow of the settings page: check, then download, install
// and restart. Nothing checks by itself. Every step is logged through the
// shell's log component as a line beginning "[updater] "; failures end in the
// "error" state with their text, and nothing is retried.

export type UpdateStatus = "idle" | "checking" | "available" | "upToDate" | "downloading" | "error";

export const CHECK_TIMEOUT_MS = 15000;
export const DOWNLOAD_TIMEOUT_MS = 600000;

export interface UpdateFlowState {
  updateStatus: UpdateStatus;
  updateVersion: string | null;
  /** Whole percent, 0 to 100. */
  updateProgress: number;
  updateError: string | null;
  /**
   * An installed update waits to restart the application, which would drop
   * unsaved edits: the window's shell makes sure none is lost (asking the
   * user when there are some) and answers with `answerRestart`.
   */
  restartPending: boolean;
  /** True restarts now; false postpones the restart and leaves the flow idle. */
  answerRestart: (restart: boolean) => void;
  checkForUpdates: () => Promise<void>;
  installUpdate: () => Promise<void>;
}

type Set = (partial: Partial<UpdateFlowState>) => void;
type Get = () => UpdateFlowState & { settings: DesktopSettings | null };

// Levels of the shell's log component.
const INFO = 3;
const WARN = 4;
const ERROR = 5;

function log(level: number, line: string): void {
  const message = `[updater] ${line}`;
  invoke("plugin:log|log", { level, message }).catch(() => {
    if (level >= ERROR) console.error(message);
    else if (level === WARN) console.warn(message);
    else console.info(message);
  });
}

function errorText(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

const since = (start: number) => Math.round(Date.now() - start);

function checkArgs(settings: DesktopSettings | null): CommandArgs<"plugin:updater|check"> {
  if (settings?.proxy_mode === "custom" && settings.proxy_url !== "") {
    return { timeout: CHECK_TIMEOUT_MS, proxy: settings.proxy_url };
  }
  return { timeout: CHECK_TIMEOUT_MS };
}

function percent(downloaded: number, length: number | null): number {
  if (!length) return 0;
  return Math.min(100, Math.max(0, Math.round((downloaded / length) * 100)));
}

export function createUpdateFlow(set: Set, get: Get): UpdateFlowState {
  const busy = () => get().updateStatus === "checking" || get().updateStatus === "downloading";
  let restartAnswer: ((restart: boolean) => void) | null = null;

  return {
    updateStatus: "idle",
    updateVersion: null,
    updateProgress: 0,
    updateError: null,
    restartPending: false,

    answerRestart: (restart) => {
      const answer = restartAnswer;
      restartAnswer = null;
      answer?.(restart);
    },

    checkForUpdates: async () => {
      if (busy()) return;
      set({ updateStatus: "checking", updateProgress: 0, updateError: null });
      const start = Date.now();
      log(INFO, `check start (timeout_ms=${CHECK_TIMEOUT_MS}, endpoints from the application context)`);
      try {
        const update = await invoke("plugin:updater|check", checkArgs(get().settings));
        if (update) {
          log(INFO, `check ok in ${since(start)}ms: available version=${update.version}`);
          set({ updateStatus: "available", updateVersion: update.version });
        } else {
          log(INFO, `check ok in ${since(start)}ms: already latest`);
          set({ updateStatus: "upToDate", updateVersion: null });
        }
      } catch (error) {
        const text = errorText(error);
        log(ERROR, `check failed after ${since(start)}ms: ${text}`);
        set({ updateStatus: "error", updateError: text });
      }
    },

    installUpdate: async () => {
      if (busy()) return;
      set({ updateStatus: "downloading", updateProgress: 0 });
      const start = Date.now();
      try {
        log(INFO, `install: re-check start (timeout_ms=${CHECK_TIMEOUT_MS})`);
        const update = await invoke("plugin:updater|check", checkArgs(get().settings));
        if (!update) {
          log(WARN, `install: re-check found no update after ${since(start)}ms, abort`);
          set({ updateStatus: "upToDate", updateVersion: null });
          return;
        }
        set({ updateVersion: update.version });
        log(INFO, `install: download+install start version=${update.version} (download_timeout_ms=${DOWNLOAD_TIMEOUT_MS})`);

        let length: number | null = null;
        let downloaded = 0;
        const channel = await openChannel<DownloadEvent>((message) => {
          switch (message.event) {
            case "Started":
              length = message.data.contentLength;
              log(INFO, `install: download started content_length=${length ?? "unknown"}`);
              break;
            case "Progress":
              downloaded += message.data.chunkLength;
              set({ updateProgress: percent(downloaded, length) });
              break;
            case "Finished":
              set({ updateProgress: 100 });
              log(INFO, "install: download finished, invoking install/relaunch");
              break;
          }
        });
        try {
          await invoke("plugin:updater|download_and_install", {
            rid: update.rid,
            timeout: DOWNLOAD_TIMEOUT_MS,
            onEvent: channel.id,
          });
        } finally {
          void channel.close().catch(() => {});
        }

        // The new version is in place; a restart would drop unsaved edits.
        const restart = await new Promise<boolean>((resolve) => {
          restartAnswer = resolve;
          set({ restartPending: true });
        });
        set({ restartPending: false });
        if (!restart) {
          log(WARN, "install: restart postponed: unsaved edits");
          set({ updateStatus: "idle" });
          return;
        }
        await invoke("plugin:process|restart");
      } catch (error) {
        const text = errorText(error);
        log(ERROR, `install failed after ${since(start)}ms: ${text}`);
        set({ updateStatus: "error", updateError: text });
      }
    },
  };
}
