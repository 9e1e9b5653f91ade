import { useEffect, useRef } from "react";
import { listen, type EventMap, type EventName } from "../../bridge";

/**
 * Calls `handler` with the payload of each `event` the desktop side sends
 * while `active`. The latest `handler` given is the one called; a listener
 * whose subscription is still on its way when `active` turns false is
 * stopped as soon as it arrives.
 */
export function useShellEvent<E extends EventName>(event: E, handler: (payload: EventMap[E]) => void, active = true): void {
  const latest = useRef(handler);
  latest.current = handler;

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let unlisten: (() => Promise<void>) | null = null;
    listen(event, (e) => latest.current(e.payload)).then(
      (stop) => {
        if (stopped) void stop();
        else unlisten = stop;
      },
      (error) => console.error(`Listening to ${event} failed:`, error),
    );
    return () => {
      stopped = true;
      void unlisten?.();
    };
  }, [event, active]);
}
