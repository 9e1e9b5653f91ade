import { mountWindow } from "../app/providers";
import { followThemeOnDocument, THEME_KEY, useAppStore } from "../stores";
import { QuickPaste } from "./QuickPaste";

// The palette lives as long as the application; the theme chosen in the main
// window meanwhile reaches it through the shared storage.
followThemeOnDocument();
window.addEventListener("storage", (e) => {
  if (e.key === THEME_KEY && (e.newValue === "light" || e.newValue === "dark")) {
    useAppStore.setState({ theme: e.newValue });
  }
});
mountWindow(document.getElementById("root")!, <QuickPaste />);
