export { invoke } from "./invoke";
export { emit, listen, once, type EventHandler, type ShellEvent, type UnlistenFn } from "./event";
export { getAllWindows, getCurrentWindow, WindowHandle } from "./window";
export { setTransport, transport, type EventMessage, type Transport } from "./transport";
