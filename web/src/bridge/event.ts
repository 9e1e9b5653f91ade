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
// The shell sends a listener's events from the moment it gives out its id,
// and an event sent right after that can reach the page before the answer
// that brings the id (a busy page took the tray's Quit for nobody's and
// the program never ended). While a listen is under way, an event for an id
// without a handler waits here for the answer; the ids no answer claims
// (a listener stopped on the page before the shell heard of it) are
// forgotten once no listen is under way.
let listensUnderway = 0;
let waiting: Array<{ id: number; message: EventMessage }> = [];

onTransportSwap(() => {
  handlers.clear();
  receiverInstalled = false;
  waiting = [];
});

function deliver(message: EventMessage): void {
  for (const id of message.handlers) {
    const handler = handlers.get(id);
    if (handler) handler({ event: message.event, id, payload: message.payload });
    else if (listensUnderway > 0) waiting.push({ id, message });
  }
}

/**
 * Asks the shell for a listener id with `request` and gives it `handler`,
 * with the events the shell sent to that id before its answer came, in
 * their order; resolves with the id.
 */
async function addHandler(request: () => Promise<number>, handler: EventHandler<unknown>): Promise<number> {
  ensureReceiver();
  listensUnderway += 1;
  let id: number;
  try {
    id = await request();
  } finally {
    listensUnderway -= 1;
  }
  handlers.set(id, handler);
  const early = waiting.filter((entry) => entry.id === id);
  waiting = listensUnderway === 0 ? [] : waiting.filter((entry) => entry.id !== id);
  for (const { message } of early) {
    // A handler that stopped its listener takes no more.
    if (handlers.get(id) !== handler) break;
    handler({ event: message.event, id, payload: message.payload });
  }
  return id;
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
  const id = await addHandler(
    () => invoke("plugin:event|listen", { event, target: { kind: "Any" } }),
    handler as EventHandler<unknown>,
  );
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
  // The first event can come before `listen` has resolved.
  let unlisten: UnlistenFn | null = null;
  let fired = false;
  unlisten = await listen(event, (e) => {
    if (fired) return;
    fired = true;
    void unlisten?.();
    handler(e);
  });
  if (fired) await unlisten();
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
  const name = `penlore-channel-${Date.now().toString(36)}-${++channelCount}`;
  const id = await addHandler(
    () => invoke("plugin:event|listen", { event: name, target: { kind: "Any" } }),
    (e) => onMessage(e.payload as T),
  );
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
  await addHandler(() => invoke(`plugin:${component}|register_listener`, { event }), handler);
}
