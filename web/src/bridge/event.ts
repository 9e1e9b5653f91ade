import type { EventMap, EventName } from "./commands";
import { invoke } from "./invoke";
import { onTransportSwap, transport, type EventMessage } from "./transport";

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

// Handlers by the listener id that the shell gave them. The shell only sends an
// event to the ids that listen to it, so delivery is a lookup.
const handlers = new Map<number, EventHandler<unknown>>();
let receiverInstalled = false;

onTransportSwap(() => {
  handlers.clear();
  receiverInstalled = false;
});

function deliver(message: EventMessage): void {
  for (const id of message.handlers) {
    handlers.get(id)?.({ event: message.event, id, payload: message.payload });
  }
}

function ensureReceiver(): void {
  if (receiverInstalled) return;
  transport().onEvent(deliver);
  receiverInstalled = true;
}

/** Listens to a named event sent to all windows; resolves with the function that stops it. */
export async function listen<E extends EventName>(
  event: E,
  handler: EventHandler<EventMap[E]>,
): Promise<UnlistenFn> {
  ensureReceiver();
  const id = await invoke("plugin:event|listen", { event, target: { kind: "Any" } });
  handlers.set(id, handler as EventHandler<unknown>);
  return async () => {
    if (!handlers.delete(id)) return;
    await invoke("plugin:event|unlisten", { event, eventId: id });
  };
}

/** Like listen, but stops after the first event. */
export async function once<E extends EventName>(
  event: E,
  handler: EventHandler<EventMap[E]>,
): Promise<UnlistenFn> {
  const unlisten = await listen(event, (e) => {
    void unlisten();
    handler(e);
  });
  return unlisten;
}

/** Sends an event to the listeners of every window (and of the desktop side). */
export async function emit<E extends EventName>(event: E, payload: EventMap[E]): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** A one-way stream of messages from one call of a shell component to this page. */
export interface Channel {
  /** What the component call takes as its `onEvent` argument. */
  readonly id: string;
  /** Stops delivery; messages that arrive later are dropped. */
  close(): Promise<void>;
}

let channelCount = 0;

/**
 * Opens a channel for a component call that reports as it works (the
 * updater's download progress). The shell sends each message to this window
 * as an event under the channel's own name.
 */
export async function openChannel<T>(onMessage: (message: T) => void): Promise<Channel> {
  ensureReceiver();
  const name = `penlore-channel-${Date.now().toString(36)}-${++channelCount}`;
  const id = await invoke("plugin:event|listen", { event: name, target: { kind: "Any" } });
  handlers.set(id, (e) => onMessage(e.payload as T));
  return {
    id: name,
    close: async () => {
      if (!handlers.delete(id)) return;
      await invoke("plugin:event|unlisten", { event: name, eventId: id });
    },
  };
}

/**
 * Registers a handler for an event of one of the shell's components (for
 * example the notification component's "actionPerformed"); the shell delivers
 * it to the listener id it answered, like any other event.
 */
export async function listenToComponent(
  component: "notification",
  event: string,
  handler: EventHandler<unknown>,
): Promise<void> {
  ensureReceiver();
  const id = await invoke(`plugin:${component}|register_listener`, { event });
  handlers.set(id, handler);
}
