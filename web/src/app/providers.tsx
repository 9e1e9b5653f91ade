import { MantineProvider } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { Fragment, StrictMode, type ComponentType, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { useAppStore } from "../stores/app-store";
import { theme } from "../styles";

/**
 * The component library with the project's theme, in the colour scheme of the
 * app's own theme toggle (so inputs, menus and toasts match the window), and
 * the toast container at the bottom centre.
 */
export function UiProviders({ children }: { children: ReactNode }) {
  const colorScheme = useAppStore((s) => s.theme);
  return (
    <MantineProvider theme={theme} forceColorScheme={colorScheme}>
      <Notifications position="bottom-center" autoClose={2500} />
      {children}
    </MantineProvider>
  );
}

/**
 * Renders a window's content into its root element; both windows start this
 * way. `Boundary`, when given, wraps everything, the providers included.
 */
export function mountWindow(
  root: HTMLElement,
  content: ReactNode,
  Boundary: ComponentType<{ children: ReactNode }> = Fragment,
): Root {
  const reactRoot = createRoot(root);
  reactRoot.render(
    <StrictMode>
      <Boundary>
        <UiProviders>{content}</UiProviders>
      </Boundary>
    </StrictMode>,
  );
  return reactRoot;
}
