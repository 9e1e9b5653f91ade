import { invoke } from "../bridge";

/**
 * Tells the desktop side that the page is up and takes the file paths it
 * queued for the interface. A failure counts as no paths. The root element's
 * `data-app-ready` attribute records that the hand-shake happened.
 */
export async function announceReady(root: HTMLElement): Promise<string[]> {
  let paths: string[] = [];
  try {
    paths = await invoke("app_ready");
  } catch (error) {
    console.error("app_ready failed:", error);
  }
  root.dataset.appReady = "true";
  return paths;
}
