import { createContext, useContext } from "react";

// Every page can bring itself forward in the window. A question about one
// of its documents that comes from elsewhere (Quit's "Save all" saving the
// edit of a hidden page) then stands over the editor it is about, not over
// whichever page happens to be shown.

const PageForward = createContext<() => void>(() => {});

/** Given by the window to each page it mounts. */
export const PageForwardProvider = PageForward.Provider;

/** Shows the page this component is mounted in. */
export function usePageForward(): () => void {
  return useContext(PageForward);
}
