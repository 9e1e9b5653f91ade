// The command that installs the command-line tool: its install script's
// address is a build setting (VITE_PENLORE_CLI_INSTALL_SCRIPT_URL), empty
// unless the build names one, and then there is no command to offer.

export function cliInstallCommand(scriptUrl: string = import.meta.env.VITE_PENLORE_CLI_INSTALL_SCRIPT_URL ?? ""): string | null {
  const url = scriptUrl.trim();
  return url === "" ? null : `bash <(curl -fsSL ${url})`;
}
