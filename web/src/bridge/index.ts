export { invoke } from "./invoke";
export { errorText, isMissingFileError } from "./error-text";
export {
  emit,
  listen,
  listenToComponent,
  once,
  openChannel,
  type Channel,
  type EventHandler,
  type ShellEvent,
  type UnlistenFn,
} from "./event";
export { getAllWindows, getCurrentWindow, WindowHandle } from "./window";
export { setTransport, transport, type EventMessage, type Transport } from "./transport";
export * from "./commands";
export * from "./storage";
