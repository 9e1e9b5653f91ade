import type { EventMessage, Transport } from "./transport";

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * An in-memory stand-in for the shell, for tests: commands are answered by the
 * given handlers (a thrown text becomes the rejection), event listen/unlisten/
 * emit are kept here, and `deliver` sends an event as the shell would. A
 * component's listener ("plugin:notification|register_listener" for
 * "actionPerformed") listens to the name "notification:actionPerformed".
 */
export class MemoryTransport implements Transport {
  readonly calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  private receiver: ((message: EventMessage) => void) | null = null;
  private nextListener = 1;
  private listeners = new Map<number, string>();

  constructor(
    readonly label: string,
    private readonly handlers: Record<string, Handler> = {},
  ) {}

  async request(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    switch (cmd) {
      case "plugin:event|listen": {
        const id = this.nextListener++;
        this.listeners.set(id, String(args.event));
        return id;
      }
      case "plugin:event|unlisten":
        this.listeners.delete(Number(args.eventId));
        return null;
      case "plugin:event|emit":
        this.deliver(String(args.event), args.payload);
        return null;
    }
    const component = /^plugin:([a-z-]+)\|register_listener$/.exec(cmd);
    if (component) {
      const id = this.nextListener++;
      this.listeners.set(id, `${component[1]}:${String(args.event)}`);
      return id;
    }
    const handler = this.handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return (await handler(args)) ?? null;
  }

  onEvent(receiver: (message: EventMessage) => void): void {
    this.receiver = receiver;
  }

  /** Sends an event to this page's listeners of that name. */
  deliver(event: string, payload: unknown): void {
    const handlers = [...this.listeners].filter(([, name]) => name === event).map(([id]) => id);
    if (handlers.length > 0) this.receiver?.({ event, payload, handlers });
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((name) => name === event).length;
  }
}
