import { describe, expect, it } from "vitest";
import { cliInstallCommand } from "./cli-install";

describe("CLI install command", () => {
  it.each([
    ["", null],
    ["   ", null],
    [" https://example.org/penlore/raw/main/scripts/install.sh ", "bash <(curl -fsSL https://example.org/penlore/raw/main/scripts/install.sh)"],
  ])("for the script address %j", (url, command) => {
    expect(cliInstallCommand(url)).toBe(command);
  });

  it("offers none in a build that names no address", () => {
    expect(cliInstallCommand()).toBeNull();
  });
});
