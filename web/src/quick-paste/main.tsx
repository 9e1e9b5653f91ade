import { mountWindow } from "../app/providers";

// The quick-paste window starts hidden; its palette comes with its own work.
mountWindow(document.getElementById("root")!, <div data-page="quick-paste" />);
