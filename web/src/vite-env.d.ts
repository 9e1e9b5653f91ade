/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The address of the command-line tool's install script; empty unless the build sets it. */
  readonly VITE_PENLORE_CLI_INSTALL_SCRIPT_URL?: string;
  /** The product's public project page; empty unless the build sets it. */
  readonly VITE_PENLORE_PROJECT_URL?: string;
}
