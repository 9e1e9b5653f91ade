import { followThemeOnDocument } from "../stores";
import { App } from "./App";
import { announceReady } from "./boot";
import { mountWindow } from "./providers";

followThemeOnDocument();
const root = document.getElementById("root")!;
mountWindow(root, <App />);
void announceReady(root);
