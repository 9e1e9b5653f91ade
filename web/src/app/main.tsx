import { App } from "./App";
import { announceReady } from "./boot";
import { mountWindow } from "./providers";

const root = document.getElementById("root")!;
mountWindow(root, <App />);
void announceReady(root);
