import { listenToSyncEvents } from "../stores";
import { AppShell } from "./AppShell";
import { bootApplication, installGlobalErrorLogging } from "./boot";
import { ErrorBoundary } from "./ErrorBoundary";
import { mountWindow } from "./providers";

installGlobalErrorLogging();
listenToSyncEvents();
bootApplication();
mountWindow(document.getElementById("root")!, <AppShell />, ErrorBoundary);
