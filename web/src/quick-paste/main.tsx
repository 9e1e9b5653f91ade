import { mountWindow } from "../app/providers";
import { followThemeOnDocument } from "../stores";

// The quick-paste window starts hidden; its palette comes with its own work.
followThemeOnDocument();
mountWindow(document.getElementById("root")!, <div data-page="quick-paste" />);
