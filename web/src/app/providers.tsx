import { MantineProvider } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { Fragment, StrictMode, type ComponentType, type CSSProperties, type ReactNode } from "react";
import { TOAST_STACK_CLASS, useToastPlace } from "../components/feedback/useToastPlace";
import { TOAST_LIMIT } from "../components/toast";
import { createRoot, type Root } from "react-dom/client";
import { useAppStore } from "../stores/app-store";
import { theme } from "../styles";

// The toasts are no wider than this.
const TOAST_WIDTH = 360;

/** The toasts: a short stack at an edge, clear of the buttons a dialog or a page waits on. */
function ToastStack() {
  const place = useToastPlace();
  return (
    <Notifications
      className={TOAST_STACK_CLASS}
      position={place.corner}
      limit={TOAST_LIMIT}
      containerWidth={TOAST_WIDTH}
      autoClose={2500}
      style={{ "--plx-toast-offset": `${place.offset}px` } as CSSProperties}
    />
  );
}

/**
 * The component library with the project's theme, in the colour scheme of the
 * app's own theme toggle (so inputs, menus and toasts match the window), and
 * the toast stack.
 */
export function UiProviders({ children }: { children: ReactNode }) {
  const colorScheme = useAppStore((s) => s.theme);
  return (
    <MantineProvider theme={theme} forceColorScheme={colorScheme}>
      <ToastStack />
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
