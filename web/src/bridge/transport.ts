// The one way from a page to the desktop side. The page never talks to the
// native layer itself: it goes through the current Transport, which tests
// replace with their own (setTransport).
//
// The desktop side's transport speaks through DOM events with the bridge
// script that the shell injects into the top frame of its own pages (in a
// script world of its own, so that no other frame can reach the native
// handler). Every message is a JSON text:
//   page  -> shell  "penlore:hello"     (no detail), answered at once by "penlore:ready" {label}
//   page  -> shell  "penlore:request"   {id, cmd, args}
//   shell -> page   "penlore:response"  {id, ok, value | error}
//   shell -> page   "penlore:event"     {event, payload, handlers: [listener ids]}

export interface EventMessage {
  event: string;
  payload: unknown;
  handlers: number[];
}

export interface Transport {
  /** Label of the window that shows this page ("main", "quick-paste"). */
  readonly label: string;
  /** Sends one command; resolves with its JSON value or rejects with its error text. */
  request(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Installs the one receiver of events addressed to this page's listeners. */
  onEvent(receiver: (message: EventMessage) => void): void;
}

interface ResponseMessage {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return JSON.stringify(error);
}

/** The transport of the pages that the desktop shell serves. */
export function createShellTransport(target: EventTarget = window): Transport {
  let label: string | null = null;
  const onReady = (e: Event) => {
    label = JSON.parse((e as CustomEvent<string>).detail).label;
  };
  target.addEventListener("penlore:ready", onReady);
  // The bridge answers synchronously from inside this dispatch.
  target.dispatchEvent(new CustomEvent("penlore:hello"));
  target.removeEventListener("penlore:ready", onReady);
  if (label === null) {
    throw new Error("The desktop bridge is not available in this page");
  }

  let nextId = 1;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: string) => void }>();
  target.addEventListener("penlore:response", (e) => {
    const message = JSON.parse((e as CustomEvent<string>).detail) as ResponseMessage;
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.ok) waiter.resolve(message.value ?? null);
    else waiter.reject(errorText(message.error));
  });

  let receiver: ((message: EventMessage) => void) | null = null;
  target.addEventListener("penlore:event", (e) => {
    receiver?.(JSON.parse((e as CustomEvent<string>).detail) as EventMessage);
  });

  const shellLabel = label;
  return {
    label: shellLabel,
    request(cmd, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        target.dispatchEvent(
          new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args }) }),
        );
      });
    },
    onEvent(r) {
      receiver = r;
    },
  };
}

let current: Transport | null = null;
const swapListeners: Array<() => void> = [];

/** The transport in use; the shell's own unless a test installed another. */
export function transport(): Transport {
  if (current === null) current = createShellTransport();
  return current;
}

/** Replaces the transport (tests); listeners registered before are forgotten. */
export function setTransport(next: Transport): void {
  current = next;
  for (const listener of swapListeners) listener();
}

/** Lets the event module reset its listener table when the transport changes. */
export function onTransportSwap(listener: () => void): void {
  swapListeners.push(listener);
}
