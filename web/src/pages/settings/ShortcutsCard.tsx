import { ChevronDown, ChevronUp, Keyboard, RotateCcw } from "lucide-react";
import { useEffect, useState, type KeyboardEvent } from "react";
import { invoke } from "../../bridge";
import { showToast } from "../../components/toast";
import { ActionButton, Icon } from "../../components";
import { useI18n } from "../../i18n";
import {
  acceleratorFromKeyEvent,
  canonicalAccelerator,
  DEFAULT_SHORTCUTS,
  displayAccelerator,
  saveWindowShortcuts,
  shortcutTextKeys,
  UI_SHORTCUT_IDS,
  useShortcuts,
  type UiShortcutId,
  type UiShortcuts,
} from "../../shortcuts";
import { useAppStore } from "../../stores";
import { checkShortcutSave } from "./settings-rules";

// The keyboard shortcut card: a recorder and a reset per shortcut, and Reset
// for all eleven. Saving checks the whole map first; the desktop side stores
// the six it knows, the window keeps the other five.

type SavingMark = UiShortcutId | "all";

export function ShortcutsCard() {
  const t = useI18n((s) => s.t);
  const stored = useShortcuts();
  const [map, setMap] = useState<UiShortcuts>(stored);
  const [expanded, setExpanded] = useState(false);
  const [recording, setRecording] = useState<UiShortcutId | null>(null);
  const [saving, setSaving] = useState<SavingMark | null>(null);

  useEffect(() => setMap(stored), [stored]);

  // A refusal keeps clear of the key button it refuses, which stays
  // recording for the next try.
  const save = async (next: UiShortcuts, mark: SavingMark, control: Element | null = null) => {
    const checked = checkShortcutSave(next, t);
    if (!checked.ok) {
      showToast(checked.message, true, { concerns: control });
      return;
    }
    setSaving(mark);
    try {
      await invoke("set_shortcuts", { shortcuts: checked.shortcuts });
      saveWindowShortcuts(checked.shortcuts);
      setMap(checked.shortcuts);
      await useAppStore.getState().refreshSettings();
      showToast(t("settings.saved"));
    } catch (error) {
      showToast(String(error), true);
    } finally {
      setSaving(null);
      setRecording(null);
    }
  };

  // While recording, every key on the recorder is the recorder's; otherwise
  // Enter and Space start recording as a click does.
  const onRecorderKey = (id: UiShortcutId, event: KeyboardEvent<HTMLButtonElement>) => {
    if (recording !== id) {
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        setRecording(id);
      }
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "Escape") {
      setRecording(null);
      return;
    }
    const pressed = acceleratorFromKeyEvent(event);
    const accelerator = pressed === null ? null : canonicalAccelerator(pressed);
    if (accelerator) void save({ ...map, [id]: accelerator }, id, event.currentTarget);
  };

  const busy = (id: UiShortcutId) => saving === id || saving === "all";

  return (
    <div className="plx-card plx-settings-card" data-card="shortcuts">
      <div className="plx-settings-card-head">
        <Icon icon={Keyboard} tone="accent" />
        <div className="plx-settings-row-text">
          <div className="plx-settings-row-title">{t("settings.shortcuts")}</div>
          <div className="plx-settings-row-desc">{t("settings.shortcutsDesc")}</div>
        </div>
        <div className="plx-settings-row-controls">
          {expanded ? (
            <ActionButton icon={RotateCcw} disabled={saving !== null} onClick={() => void save({ ...DEFAULT_SHORTCUTS }, "all")}>
              {t("settings.resetShortcuts")}
            </ActionButton>
          ) : null}
          <ActionButton
            icon={expanded ? ChevronUp : ChevronDown}
            aria-expanded={expanded}
            onClick={() => setExpanded((open) => !open)}
          >
            {expanded ? t("settings.collapseShortcuts") : t("settings.expandShortcuts")}
          </ActionButton>
        </div>
      </div>
      {expanded ? (
        <div className="plx-settings-shortcut-list">
          {UI_SHORTCUT_IDS.map((id) => {
            const keys = shortcutTextKeys(id);
            return (
              <div key={id} className="plx-settings-shortcut-row" data-shortcut={id}>
                <div className="plx-settings-row-text">
                  <div className="plx-settings-row-title">{t(keys.label)}</div>
                  <div className="plx-settings-row-desc">{t(keys.description)}</div>
                </div>
                <button
                  type="button"
                  className="plx-settings-recorder plx-mono-text"
                  data-shortcut-recorder="true"
                  data-recording={recording === id ? "true" : "false"}
                  disabled={busy(id)}
                  onClick={() => setRecording(id)}
                  onKeyDown={(event) => onRecorderKey(id, event)}
                >
                  {recording === id ? t("settings.pressShortcut") : displayAccelerator(map[id])}
                </button>
                <ActionButton
                  variant="icon"
                  icon={RotateCcw}
                  title={t("settings.resetShortcut")}
                  aria-label={t("settings.resetShortcut")}
                  disabled={busy(id)}
                  onClick={() => void save({ ...map, [id]: DEFAULT_SHORTCUTS[id] }, id)}
                />
              </div>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
