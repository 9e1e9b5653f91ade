import "../styles/sheets";
import { listenToSyncEvents } from "../stores/sync-store";
import { installGlobalErrorLogging } from "./error-logging";

// The window's first question (the repository status) goes to the desktop
// side before the view code loads: that code (the renderer, the component
// library, the shell and its first page) is most of the script, and the
// desktop side answers while it compiles. The boot and the first render
// follow in their order once it is in. The style sheets come with this entry
// so that they apply from the first paint.
installGlobalErrorLogging();
listenToSyncEvents();
void import("./main-window").then(({ mountMainWindow }) => mountMainWindow());
