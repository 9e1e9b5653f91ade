import { Clipboard, Globe, HardDriveUpload, Keyboard, Languages, Moon, Power, Sun } from "lucide-react";
import { Slider } from "@mantine/core";
import { useEffect, useRef, useState } from "react";
import { invoke, type DesktopSettings } from "../../bridge";
import { showToast } from "../../components/toast";
import { ActionButton } from "../../components";
import { useI18n, type Locale } from "../../i18n";
import { isApplePlatform } from "../../shortcuts";
import { useAppStore } from "../../stores";
import { SegmentedChoice, SettingsDivider, SettingsField, SettingsRow, toastError, ToggleSwitch } from "./settings-parts";
import {
  formatSizeKb,
  IMPORT_LIMIT_DEFAULT_KB,
  IMPORT_LIMIT_MAX_KB,
  IMPORT_LIMIT_MIN_KB,
  IMPORT_LIMIT_STEP_KB,
  importLimitToCommit,
  proxyFieldText,
  proxyUrlForMode,
  type ProxyChoice,
} from "./settings-rules";

// The first rows of the first card: appearance, language, start at login,
// clipboard auto-start, import size, control copy/paste (on Apple platforms
// alone) and the proxy.

const refreshSettings = () => useAppStore.getState().refreshSettings();

type SettingFlag = "autostart" | "clipboard_autostart" | "control_copy_paste";

const SWITCH_ROWS = {
  autostart: {
    rowId: "launch-at-login",
    icon: Power,
    title: "settings.launchAtLogin",
    description: "settings.launchAtLoginDesc",
    command: "set_autostart",
  },
  clipboard_autostart: {
    rowId: "clipboard-autostart",
    icon: Clipboard,
    title: "settings.clipboardAutostart",
    description: "settings.clipboardAutostartDesc",
    command: "set_clipboard_autostart",
  },
  control_copy_paste: {
    rowId: "control-copy-paste",
    icon: Keyboard,
    title: "settings.controlCopyPaste",
    description: "settings.controlCopyPasteDesc",
    command: "set_control_copy_paste",
  },
} as const;

/**
 * A row whose switch shows one flag of the desktop settings: off and inert
 * until they are known, then a click sends the opposite of the stored value.
 */
function SettingSwitchRow({
  settings,
  flag,
  onFailure,
}: {
  settings: DesktopSettings | null;
  flag: SettingFlag;
  onFailure: (error: unknown) => void;
}) {
  const t = useI18n((s) => s.t);
  const look = SWITCH_ROWS[flag];
  const toggle = async () => {
    if (!settings) return;
    try {
      await invoke(look.command, { enabled: !settings[flag] });
      void refreshSettings();
    } catch (error) {
      onFailure(error);
    }
  };
  return (
    <SettingsRow rowId={look.rowId} icon={look.icon} title={t(look.title)} description={t(look.description)}>
      <ToggleSwitch enabled={settings?.[flag] ?? false} label={t(look.title)} onToggle={() => void toggle()} />
    </SettingsRow>
  );
}

const logOnly = (error: unknown) => console.error(error);

export function GeneralRows() {
  const t = useI18n((s) => s.t);
  const locale = useI18n((s) => s.locale);
  const theme = useAppStore((s) => s.theme);
  const settings = useAppStore((s) => s.settings);

  const chooseLanguage = async (code: Locale) => {
    useI18n.getState().setLocale(code);
    try {
      await invoke("set_language", { lang: code });
    } catch (error) {
      toastError(error);
    }
  };

  return (
    <>
      <SettingsRow
        rowId="appearance"
        icon={theme === "dark" ? Moon : Sun}
        title={t("settings.appearance")}
        description={t("settings.appearanceDesc", theme === "dark" ? t("settings.dark") : t("settings.light"))}
      >
        <ToggleSwitch
          enabled={theme === "dark"}
          label={t("settings.appearance")}
          onToggle={() => useAppStore.getState().toggleTheme()}
        />
      </SettingsRow>
      <SettingsDivider />
      <SettingsRow rowId="language" icon={Languages} title={t("settings.language")} description={t("settings.languageDesc")}>
        <SegmentedChoice
          label={t("settings.language")}
          options={[
            { id: "en", label: "English" },
            { id: "zh", label: "中文" },
          ]}
          active={locale}
          onChoose={(code) => void chooseLanguage(code)}
        />
      </SettingsRow>
      <SettingsDivider />
      <SettingSwitchRow settings={settings} flag="autostart" onFailure={logOnly} />
      <SettingsDivider />
      <SettingSwitchRow settings={settings} flag="clipboard_autostart" onFailure={logOnly} />
      <SettingsDivider />
      <ImportSizeRow stored={settings?.import_file_size_limit_kb ?? null} />
      <SettingsDivider />
      {/* Elsewhere Ctrl+C and Ctrl+V already are copy and paste: the switch would do nothing. */}
      {isApplePlatform() ? (
        <>
          <SettingSwitchRow settings={settings} flag="control_copy_paste" onFailure={toastError} />
          <SettingsDivider />
        </>
      ) : null}
      <ProxyRow settings={settings} />
    </>
  );
}

// The keys the slider steps on; each commits when it is released.
const STEP_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home", "End"]);

/**
 * The import size: the slider only shows a value while it moves; the value
 * is committed when the pointer is released, when the slider loses focus and
 * when a stepping key is released, and only when it differs from the stored
 * one. The slider's right end is 20480 itself.
 *
 * What is committed is the value the slider shows, never the one its
 * release callback hands over: the slider moves to a pressed point in the
 * next animation frame but reports the release from a timer, which can run
 * first, so a quick click on the track used to report the value before the
 * click. A release therefore commits in the frame after the slider's own.
 *
 * On a busy machine that frame and that timer may come after key presses
 * that followed the release: the frame would put the thumb back where the
 * pointer was and undo the steps, so a pointer's frame that a key step
 * overtook is dropped; the late release commits what the keys left.
 */
function ImportSizeRow({ stored }: { stored: number | null }) {
  const t = useI18n((s) => s.t);
  const [value, setValue] = useState(stored ?? IMPORT_LIMIT_DEFAULT_KB);
  const [busy, setBusy] = useState(false);
  // Read by the slider's callbacks and by the saves between renderings.
  const live = useRef({
    shown: value,
    stored,
    // Moved by the user and not committed yet.
    changed: false,
    // Saves not settled yet, and the value of the latest one.
    saves: 0,
    inFlight: null as number | null,
    // Stepped by keys since the pointer last pressed the slider.
    keyed: false,
    // Within the handling of a key press: the slider steps from there.
    inKeyPress: false,
  });
  live.current.stored = stored;

  const show = (next: number) => {
    live.current.shown = next;
    setValue(next);
  };
  // A stored value that comes while the user's change waits for its commit
  // or its save is an earlier save's answer: shown, it would put the thumb
  // back under the user's hand, and the next step would start from there.
  useEffect(() => {
    if (live.current.changed || live.current.saves > 0) return;
    show(stored ?? IMPORT_LIMIT_DEFAULT_KB);
  }, [stored]);

  const commit = async () => {
    const now = live.current;
    now.changed = false;
    const kb = importLimitToCommit(now.shown, now.stored, now.inFlight);
    if (kb === null) return;
    now.inFlight = kb;
    now.saves += 1;
    setBusy(true);
    try {
      await invoke("set_import_file_size_limit_kb", { kb });
      await refreshSettings();
    } catch (error) {
      toastError(error);
    } finally {
      if (now.inFlight === kb) now.inFlight = null;
      now.saves -= 1;
      if (now.saves === 0) setBusy(false);
    }
  };

  const onChange = (next: number) => {
    const now = live.current;
    // A pointer's frame that comes after a key step was overtaken by the keys.
    if (now.keyed && !now.inKeyPress) return;
    now.changed = true;
    show(next);
  };

  // A key step commits when its key is released, a pointer's in the next frame.
  const onChangeEnd = () => {
    if (live.current.inKeyPress) return;
    requestAnimationFrame(() => void commit());
  };

  const pointerPressed = () => (live.current.keyed = false);
  const keyPressed = (key: string) => {
    const now = live.current;
    if (STEP_KEYS.has(key)) now.keyed = true;
    // The slider steps in its own handler of this same press.
    now.inKeyPress = true;
    queueMicrotask(() => (now.inKeyPress = false));
  };

  return (
    <SettingsRow
      rowId="import-size"
      icon={HardDriveUpload}
      title={t("settings.importFileSizeLimit")}
      description={t(
        "settings.importFileSizeLimitDesc",
        formatSizeKb(IMPORT_LIMIT_MIN_KB),
        formatSizeKb(IMPORT_LIMIT_MAX_KB),
      )}
    >
      <div
        className="plx-settings-range"
        data-busy={busy ? "true" : "false"}
        onKeyDownCapture={(event) => keyPressed(event.key)}
        onKeyUp={(event) => STEP_KEYS.has(event.key) && void commit()}
        onMouseDownCapture={pointerPressed}
        onTouchStartCapture={pointerPressed}
      >
        <Slider
          className="plx-settings-slider"
          aria-label={t("settings.importFileSizeLimit")}
          min={IMPORT_LIMIT_MIN_KB}
          max={IMPORT_LIMIT_MAX_KB}
          step={IMPORT_LIMIT_STEP_KB}
          label={null}
          value={value}
          onChange={onChange}
          onChangeEnd={onChangeEnd}
          onBlur={() => void commit()}
        />
        <span className="plx-settings-range-value">{formatSizeKb(value)}</span>
      </div>
    </SettingsRow>
  );
}

function ProxyRow({ settings }: { settings: DesktopSettings | null }) {
  const t = useI18n((s) => s.t);
  const [typed, setTyped] = useState("");
  const [editing, setEditing] = useState(false);
  const mode: ProxyChoice = settings?.proxy_mode ?? "system";
  const storedUrl = settings?.proxy_url ?? "";
  const open = mode === "custom" || editing;

  const choose = async (next: ProxyChoice) => {
    try {
      await invoke("set_proxy", { mode: next, url: proxyUrlForMode(next, typed, storedUrl) });
      void refreshSettings();
      setEditing(next === "custom");
    } catch (error) {
      toastError(error);
    }
  };

  const save = async () => {
    try {
      await invoke("set_proxy", { mode: "custom", url: proxyFieldText(typed, storedUrl).trim() });
      void refreshSettings();
      setEditing(false);
      showToast(t("settings.saved"));
    } catch (error) {
      showToast(String(error), true);
    }
  };

  const restore = () => {
    setEditing(false);
    setTyped(storedUrl);
  };

  return (
    <SettingsRow
      rowId="proxy"
      icon={Globe}
      title={t("settings.proxy")}
      description={t("settings.proxyDesc")}
      inset={
        open ? (
          <div className="plx-settings-inline-form">
            <SettingsField
              label={t("settings.proxy")}
              placeholder={t("settings.proxyUrlPlaceholder")}
              value={proxyFieldText(typed, storedUrl)}
              onChange={setTyped}
              onEnter={() => void save()}
              onEscape={restore}
            />
            <ActionButton variant="primary" onClick={() => void save()}>
              {t("conversations.save")}
            </ActionButton>
          </div>
        ) : null
      }
    >
      <SegmentedChoice
        label={t("settings.proxy")}
        options={[
          { id: "system", label: t("settings.proxySystem") },
          { id: "none", label: t("settings.proxyNone") },
          { id: "custom", label: t("settings.proxyCustom") },
        ]}
        active={mode}
        onChoose={(next) => void choose(next)}
      />
    </SettingsRow>
  );
}
