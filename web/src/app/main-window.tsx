import { AppShell } from "./AppShell";
import { bootApplication } from "./boot";
import { ErrorBoundary } from "./ErrorBoundary";
import { mountWindow } from "./providers";

/** The main window's boot and views, which load once its first question is on its way. */
export function mountMainWindow(): void {
  bootApplication();
  mountWindow(document.getElementById("root")!, <AppShell />, ErrorBoundary);
}
