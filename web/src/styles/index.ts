// The look of a window: its style sheets and the component library's theme.
import "./sheets";

export { theme } from "./theme";
