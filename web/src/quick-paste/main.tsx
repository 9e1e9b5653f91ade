
import { MantineProvider } from "@mantine/core";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { theme } from "../styles";

// The quick-paste window starts hidden; its palette comes with its own work.
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MantineProvider theme={theme} defaultColorScheme="auto">
      <div data-page="quick-paste" />
    </MantineProvider>
  </StrictMode>,
);
