import { transport } from "./transport";

/**
 * Calls one command of the desktop side (or, with a "plugin:" key, of the
 * shell's own components). Resolves with the JSON result; rejects with the
 * command's one error text, which pages show unchanged.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().request(cmd, args) as Promise<T>;
}
