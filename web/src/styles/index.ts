// Importing this module brings the whole look of a window: the component
// library's styles, the bundled monospace font (served with the program, so
// nothing is fetched from the network) and the project's own style sheet.
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/500.css";
import "@fontsource/jetbrains-mono/600.css";
import "@fontsource/jetbrains-mono/700.css";
import "./app.css";

export { theme } from "./theme";
