// The whole look of a window: the component library's base styles and those
// of the few components the windows use (its whole sheet is 317 KB of rules
// every page would parse and keep; styles.test.ts checks that each component
// imported in the source has its sheet here), the bundled monospace font
// (served with the program, so nothing is fetched from the network) and the
// project's own style sheet. Style sheets only: a window's entry imports it so
// that the sheets are linked from its page and apply from the first paint,
// before any of the view code has loaded.
import "@mantine/core/styles/baseline.css";
import "@mantine/core/styles/default-css-variables.css";
import "@mantine/core/styles/global.css";
import "@mantine/core/styles/UnstyledButton.css";
import "@mantine/core/styles/CloseButton.css";
import "@mantine/core/styles/Loader.css";
import "@mantine/core/styles/Notification.css";
import "@mantine/core/styles/Tooltip.css";
import "@mantine/core/styles/Slider.css";
import "@mantine/core/styles/Stack.css";
import "@mantine/core/styles/Center.css";
import "@mantine/core/styles/Title.css";
import "@mantine/notifications/styles.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/500.css";
import "@fontsource/jetbrains-mono/600.css";
import "@fontsource/jetbrains-mono/700.css";
import "./app.css";
