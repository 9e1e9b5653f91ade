import { createTheme } from "@mantine/core";

export const theme = createTheme({
  fontFamilyMonospace: "'JetBrains Mono', ui-monospace, monospace",
});
