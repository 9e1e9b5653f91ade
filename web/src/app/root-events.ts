import { invoke, listen, type EventMap, type EventName, type UnlistenFn } from "../bridge";
import { pathFromDataFolder } from "../components";
import { desktopText, t } from "../i18n";
import { useAppStore, useSyncStore } from "../stores";
import { notifyDesktop, subscribeNotificationTargets } from "./notifications";
import type { RootStore } from "./root-state";

// What the root view listens to while it is mounted. Each function returns the
// one that undoes it; a subscription whose promise is still pending is undone
// when it resolves.

const QUICK_PASTE_PAGES = ["settings", "clipboard", "search"] as const;

// The paths queued by the desktop side are asked for once per page load and
// handed to the first root view that is still mounted when they arrive (a
// development double mount must not lose them); "Try again" asks again.
let readyPaths: Promise<string[]> | null = null;

function takeReadyPaths(): Promise<string[]> {
  readyPaths ??= invoke("app_ready").catch((error) => {
    console.error("app_ready failed:", error);
    return [];
  });
  return readyPaths;
}

export function subscribeRootEvents(store: RootStore, root: HTMLElement | null): () => void {
  let stopped = false;
  const unlistens: Promise<UnlistenFn | void>[] = [];
  const on = <E extends EventName>(event: E, handler: (payload: EventMap[E]) => void) => {
    const subscription = listen(event, (e) => {
      if (!stopped) handler(e.payload);
    });
    unlistens.push(subscription.catch((error) => console.error(`listen ${event} failed:`, error)));
    return subscription;
  };
  const actions = () => store.getState();

  on("global-shortcut-search", () => actions().focusPage("search"));
  on("tray-toggle-clipboard", (payload) => {
    actions().switchPage("clipboard");
    if (payload?.action === "start") useAppStore.getState().requestClipboardStart();
  });
  on("quick-paste-open-page", (payload) => {
    const page = QUICK_PASTE_PAGES.find((p) => p === payload?.page);
    if (page) actions().focusPage(page);
  });
  on("quick-paste-open-file", (payload) => actions().receiveExternalPath(payload));
  const systemOpen = on("system-open-file", (payload) => actions().receiveExternalPath(payload));
  const stopTargets = subscribeNotificationTargets((target) => actions().navigateToTarget(target));
  // A program that shows nothing (a terminal it needs that cannot start) is not silent.
  on("opened-program-failed", ({ program, path, reason }) => {
    const shown = pathFromDataFolder(path, useSyncStore.getState().gitStatus?.sync_dir ?? "");
    void notifyDesktop("Penlore", t("common.openedProgramFailed", program, shown, desktopText(reason)), { failure: true });
  });

  // The queued paths are asked for once the system-open-file listener is in place.
  void systemOpen
    .catch(() => {})
    .then(takeReadyPaths)
    .then((paths) => {
      if (stopped) return;
      readyPaths = null;
      for (const path of paths) actions().receiveExternalPath(path);
      if (root) root.dataset.appReady = "true";
    });

  return () => {
    stopped = true;
    stopTargets();
    for (const unlisten of unlistens) void unlisten.then((stop) => stop?.());
  };
}

/** Keeps the setup gate on `initialized` of every new repository status. */
export function followRepositoryStatus(store: RootStore): () => void {
  const apply = (status: { initialized: boolean } | null) => {
    if (status) store.getState().setInitialized(status.initialized);
  };
  apply(useSyncStore.getState().gitStatus);
  return useSyncStore.subscribe((state, previous) => {
    if (state.gitStatus !== previous.gitStatus) apply(state.gitStatus);
  });
}
