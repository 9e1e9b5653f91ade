import type { CommandArgs, CommandName, CommandResult } from "./commands";
import { transport } from "./transport";

// Commands whose arguments are all optional may be called without an object.
type ArgsParam<K extends CommandName> = Record<never, never> extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Calls one command of the desktop side (or, with a "plugin:" key, of the
 * shell's own components). Resolves with the JSON result; rejects with the
 * command's one error text, which pages show unchanged.
 */
export function invoke<K extends CommandName>(cmd: K, ...args: ArgsParam<K>): Promise<CommandResult<K>> {
  return transport().request(cmd, (args[0] ?? {}) as Record<string, unknown>) as Promise<CommandResult<K>>;
}
