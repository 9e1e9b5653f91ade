import { mountWindow } from "../app/providers";
import { followThemeOnDocument } from "../stores";
import { applyMainWindowChoice } from "./follow-choices";
import { QuickPaste } from "./QuickPaste";

followThemeOnDocument();
window.addEventListener("storage", applyMainWindowChoice);
mountWindow(document.getElementById("root")!, <QuickPaste />);
