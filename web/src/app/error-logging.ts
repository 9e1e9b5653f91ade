/** Writes uncaught errors and unhandled rejections to the developer console. */
export function installGlobalErrorLogging(): void {
  window.addEventListener("error", (event) => console.error("[GlobalError]", event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => console.error("[UnhandledRejection]", event.reason));
}
