import { invoke } from "./invoke";
import { transport } from "./transport";

/** A window of the shell, known by its label. Operations go through the window component. */
export class WindowHandle {
  constructor(readonly label: string) {}

  show(): Promise<null> {
    return invoke("plugin:window|show", { label: this.label });
  }
  hide(): Promise<null> {
    return invoke("plugin:window|hide", { label: this.label });
  }
  setFocus(): Promise<null> {
    return invoke("plugin:window|set_focus", { label: this.label });
  }
  isVisible(): Promise<boolean> {
    return invoke("plugin:window|is_visible", { label: this.label });
  }
  title(): Promise<string> {
    return invoke("plugin:window|title", { label: this.label });
  }
  toggleMaximize(): Promise<null> {
    return invoke("plugin:window|internal_toggle_maximize", { label: this.label });
  }
}

/** The window that shows this page. */
export function getCurrentWindow(): WindowHandle {
  return new WindowHandle(transport().label);
}

/** Every window of the shell, in the order of its window table. */
export async function getAllWindows(): Promise<WindowHandle[]> {
  const labels = await invoke("plugin:window|get_all_windows");
  return labels.map((label) => new WindowHandle(label));
}
