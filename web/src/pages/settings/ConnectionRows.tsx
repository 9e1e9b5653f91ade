import {
  Bot,
  Copy,
  ExternalLink,
  FileWarning,
  FolderOpen,
  FolderTree,
  GitBranch,
  KeyRound,
  MousePointer2,
  Server,
  Terminal,
  Trash2,
} from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke, type LogFile } from "../../bridge";
import { cliInstallCommand } from "../cli-install";
import { NEW_REPOSITORY_URL, REMOTE_PLACEHOLDER } from "../project-links";
import { showToast } from "../../components/toast";
import { ActionButton, askConfirm, REFRESH_ICON } from "../../components";
import { useI18n } from "../../i18n";
import { useAppStore, useSyncStore } from "../../stores";
import { onSyncLogRequest, takeSyncLogRequest } from "../../stores/sync-log-request";
import type { Navigate } from "../page-types";
import {
  CopyValueButton,
  SettingsDivider,
  SettingsField,
  SettingsModal,
  SettingsRow,
  toastError,
  ToggleSwitch,
  type CopyRoutine,
  type StatusTone,
} from "./settings-parts";
import { branchSave, remoteSave, syncLogsCopyText } from "./settings-rules";

// The rows that connect the application to the outside: the command-line
// tool, the two editor integrations, the local folders, the sync branch, the
// data directory, the remote repository and the sync logs.

const openUrl = (url: string) => invoke("plugin:opener|open_url", { url }).catch(toastError);

export interface ConnectionRowsProps {
  copy: CopyRoutine;
  onNavigate: Navigate;
}

export function ConnectionRows({ copy, onNavigate }: ConnectionRowsProps) {
  const t = useI18n((s) => s.t);
  const syncDir = useSyncStore((s) => s.gitStatus?.sync_dir ?? "");
  return (
    <>
      <SettingsDivider />
      <CliRow copy={copy} />
      <SettingsDivider />
      <IntegrationRow editor="claude" />
      <SettingsDivider />
      <IntegrationRow editor="cursor" />
      <SettingsDivider />
      <SettingsRow rowId="local-dirs" icon={FolderTree} title={t("settings.localDirs")} description={t("settings.localDirsDesc")}>
        <ActionButton onClick={() => onNavigate("editor-home")}>{t("settings.open")}</ActionButton>
      </SettingsRow>
      <SettingsDivider />
      <BranchRow />
      <SettingsDivider />
      <SettingsRow rowId="data-dir" icon={FolderOpen} title={t("settings.dataDir")} description={t("settings.dataDirDesc")}>
        {syncDir !== "" ? (
          <CopyValueButton value={syncDir} copied={copy.copied === "syncDir"} onCopy={() => void copy.copy(syncDir, "syncDir")} />
        ) : (
          <span className="plx-muted-text">—</span>
        )}
      </SettingsRow>
      <SettingsDivider />
      <RemoteRow copy={copy} />
      <SettingsDivider />
      <SyncLogsRow copy={copy} />
    </>
  );
}

function CliRow({ copy }: { copy: CopyRoutine }) {
  const t = useI18n((s) => s.t);
  const cli = useAppStore((s) => s.cliStatus);
  let status: string;
  let tone: StatusTone;
  if (!cli) {
    [status, tone] = [t("settings.cliChecking"), "muted"];
  } else if (!cli.installed) {
    [status, tone] = [t("settings.cliMissing"), "warning"];
  } else if (cli.version_matches) {
    [status, tone] = [t("settings.cliInstalled", cli.version || cli.recommended_version), "success"];
  } else {
    [status, tone] = [t("settings.cliVersionMismatch", cli.version || "?", cli.recommended_version), "warning"];
  }
  const copied = copy.copied === "cliCommand";
  const installCommand = cliInstallCommand();
  // Without a built-in install command the row still says how to get the tool.
  const needsTool = cli !== null && (!cli.installed || !cli.version_matches);
  const hint = installCommand === null && needsTool ? <p className="plx-settings-hint">{t("settings.cliNoInstallAddress")}</p> : null;
  const path = cli?.path ? <div className="plx-settings-path plx-mono-text">{cli.path}</div> : null;
  return (
    <SettingsRow
      rowId="cli"
      icon={Terminal}
      title={t("settings.cliCapability")}
      description={t("settings.cliCapabilityDesc")}
      status={status}
      statusTone={tone}
      wrapControls
      inset={path || hint ? <>{path}{hint}</> : null}
    >
      {installCommand !== null ? (
        <ActionButton icon={copied ? undefined : Copy} onClick={() => void copy.copy(installCommand, "cliCommand")}>
          {copied ? t("common.copied") : t("settings.copyInstallCommand")}
        </ActionButton>
      ) : null}
      <ActionButton
        variant="icon"
        icon={REFRESH_ICON}
        title={t("settings.detectCli")}
        aria-label={t("settings.detectCli")}
        onClick={() => void useAppStore.getState().refreshCliStatus()}
      />
    </SettingsRow>
  );
}

const INTEGRATIONS = {
  claude: {
    icon: Bot,
    title: "settings.claudeIntegration",
    description: "settings.claudeIntegrationDesc",
    update: "update_claude_skills",
    setup: "setup_claude_integration",
    remove: "remove_claude_integration",
    name: "Claude",
  },
  cursor: {
    icon: MousePointer2,
    title: "settings.cursorIntegration",
    description: "settings.cursorIntegrationDesc",
    update: "update_cursor_skills",
    setup: "setup_cursor_integration",
    remove: "remove_cursor_integration",
    name: "Cursor",
  },
} as const;

function IntegrationRow({ editor }: { editor: keyof typeof INTEGRATIONS }) {
  const t = useI18n((s) => s.t);
  const locale = useI18n((s) => s.locale);
  const enabled = useAppStore((s) => (editor === "claude" ? s.claudeEnabled : s.cursorEnabled));
  const [updating, setUpdating] = useState(false);
  const look = INTEGRATIONS[editor];

  const update = async () => {
    setUpdating(true);
    try {
      await invoke(look.update, { lang: locale });
      showToast(t("settings.skillsUpdated", look.name));
    } catch (error) {
      toastError(error);
    } finally {
      setUpdating(false);
    }
  };

  const toggle = async () => {
    try {
      if (enabled) {
        await invoke(look.remove);
        showToast(t("settings.integrationDisabled", look.name));
      } else {
        await invoke(look.setup, { lang: locale });
        showToast(t("settings.integrationEnabled", look.name));
      }
      void useAppStore.getState().refreshIntegrationStatus();
    } catch (error) {
      toastError(error);
    }
  };

  return (
    <SettingsRow rowId={`${editor}-integration`} icon={look.icon} title={t(look.title)} description={t(look.description)}>
      {enabled ? (
        <ActionButton disabled={updating} onClick={() => void update()}>
          {updating ? t("settings.checking") : t("settings.updateSkills")}
        </ActionButton>
      ) : null}
      <ToggleSwitch enabled={enabled} label={t(look.title)} onToggle={() => void toggle()} />
    </SettingsRow>
  );
}

function BranchRow() {
  const t = useI18n((s) => s.t);
  const [current, setCurrent] = useState("");
  const [typed, setTyped] = useState("");
  const [editing, setEditing] = useState(false);
  const saving = useRef(false);

  useEffect(() => {
    invoke("get_branch").then(
      (branch) => {
        setCurrent(branch);
        setTyped(branch);
      },
      (error) => console.error(error),
    );
  }, []);

  const close = () => {
    setEditing(false);
    setTyped(current);
  };

  const save = async () => {
    if (saving.current) return;
    const plan = branchSave(typed, current);
    if (plan.kind === "close") return close();
    saving.current = true;
    try {
      const answer = await invoke("set_branch", { name: plan.name });
      setCurrent(plan.name);
      setTyped(plan.name);
      setEditing(false);
      showToast(answer);
    } catch (error) {
      toastError(error);
    } finally {
      saving.current = false;
    }
  };

  return (
    <SettingsRow rowId="branch" icon={GitBranch} title={t("settings.syncBranch")} description={t("settings.syncBranchDesc")}>
      {editing ? (
        <SettingsField
          label={t("settings.syncBranch")}
          value={typed}
          onChange={setTyped}
          onEnter={() => void save()}
          onLeave={() => void save()}
          onEscape={close}
        />
      ) : (
        <ActionButton className="plx-mono-text" onClick={() => setEditing(true)}>
          {current || "main"}
        </ActionButton>
      )}
    </SettingsRow>
  );
}

function RemoteRow({ copy }: { copy: CopyRoutine }) {
  const t = useI18n((s) => s.t);
  const current = useSyncStore((s) => s.gitStatus?.git_remote ?? "");
  const [typed, setTyped] = useState("");
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);

  // Closed, the field follows the current remote.
  useEffect(() => {
    if (!editing) setTyped(current);
  }, [current, editing]);

  const open = (text: string) => {
    setTyped(text);
    setEditing(true);
  };
  const cancel = () => {
    if (saving) return;
    setEditing(false);
    setTyped(current);
  };

  const save = async () => {
    if (saving) return;
    const plan = remoteSave(typed, current);
    if (plan.kind === "close") return setEditing(false);
    if (plan.kind === "invalid") {
      showToast(t(plan.problem === "transport" ? "setup.remoteUrlTransport" : "setup.remoteUrlForm"), true);
      return;
    }
    // Emptying the field removes the remote and the stored access token.
    if (plan.removes && !(await askConfirm(t("settings.removeRemoteConfirm")))) return;
    setSaving(true);
    try {
      await invoke("set_remote", { url: plan.url, accessToken: null });
      await useSyncStore.getState().refreshGitStatus();
      setTyped(plan.url);
      setEditing(false);
      showToast(t(plan.url === "" ? "settings.removed" : "settings.saved"));
    } catch (error) {
      toastError(error);
    } finally {
      setSaving(false);
    }
  };

  const test = async () => {
    if (testing) return;
    setTesting(true);
    try {
      showToast(await invoke("test_remote_sync"));
    } catch (error) {
      showToast(String(error), true);
    } finally {
      setTesting(false);
    }
  };

  const copyKey = async () => {
    try {
      const key = await invoke("get_ssh_public_key");
      if (!key) throw new Error("empty");
      await invoke("plugin:clipboard-manager|write_text", { text: key });
      showToast(t("common.copied"));
    } catch {
      showToast(t("settings.noSshKey"), true);
    }
  };

  let control;
  if (editing) {
    control = (
      <>
        <SettingsField
          label={t("settings.remoteRepo")}
          placeholder={REMOTE_PLACEHOLDER}
          disabled={saving}
          value={typed}
          onChange={setTyped}
          onEnter={() => void save()}
          onEscape={cancel}
        />
        <ActionButton variant="primary" disabled={saving} onClick={() => void save()}>
          {saving ? t("settings.checking") : t("conversations.save")}
        </ActionButton>
        <ActionButton tone="muted" disabled={saving} onClick={cancel}>
          {t("common.cancel")}
        </ActionButton>
      </>
    );
  } else if (current !== "") {
    control = (
      <>
        <CopyValueButton value={current} copied={copy.copied === "gitRemote"} onCopy={() => void copy.copy(current, "gitRemote")} />
        <ActionButton tone="muted" onClick={() => open(current)}>
          {t("conversations.edit")}
        </ActionButton>
        <ActionButton tone="success" disabled={testing} onClick={() => void test()}>
          {testing ? t("settings.checking") : t("settings.testSync")}
        </ActionButton>
      </>
    );
  } else {
    control = (
      <ActionButton variant="primary" onClick={() => open("")}>
        {t("settings.addRemote")}
      </ActionButton>
    );
  }

  return (
    <SettingsRow
      rowId="remote"
      icon={Server}
      title={t("settings.remoteRepo")}
      description={t("settings.remoteRepoDesc")}
      wrapControls={!editing}
      inset={
        editing ? (
          <div className="plx-settings-guide">
            <div>{t("settings.remoteGuide")}</div>
            <div className="plx-inline-cluster">
              <ActionButton icon={ExternalLink} onClick={() => void openUrl(NEW_REPOSITORY_URL)}>
                {t("settings.createRepo")}
              </ActionButton>
              <ActionButton tone="accent" icon={KeyRound} onClick={() => void copyKey()}>
                {t("settings.copySshKey")}
              </ActionButton>
            </div>
          </div>
        ) : null
      }
    >
      {control}
    </SettingsRow>
  );
}

function SyncLogsRow({ copy }: { copy: CopyRoutine }) {
  const t = useI18n((s) => s.t);
  const [open, setOpen] = useState(false);
  const [logs, setLogs] = useState<LogFile[]>([]);
  const [loading, setLoading] = useState(false);
  const [clearing, setClearing] = useState(false);

  const load = async () => {
    setLoading(true);
    try {
      setLogs(await invoke("get_sync_logs"));
    } catch (error) {
      showToast(`${t("settings.syncLogsLoadFailed")}: ${String(error)}`, true);
    } finally {
      setLoading(false);
    }
  };

  const clear = async () => {
    if (!(await askConfirm(t("settings.clearSyncLogsConfirm")))) return;
    setClearing(true);
    try {
      await invoke("clear_sync_logs");
      setLogs([]);
      showToast(t("settings.syncLogsCleared"));
    } catch (error) {
      showToast(String(error), true);
    } finally {
      setClearing(false);
    }
  };

  // "Open Sync Log" of a failure elsewhere in the window.
  useEffect(() => {
    const show = () => {
      if (!takeSyncLogRequest()) return;
      setOpen(true);
      void load();
    };
    show();
    return onSyncLogRequest(show);
  }, []);

  const copied = copy.copied === "syncLogs";
  let body = null;
  if (loading) body = <div className="plx-muted-text">{t("common.loading")}</div>;
  else if (logs.length === 0) body = <div className="plx-muted-text">{t("settings.syncLogsEmpty")}</div>;
  else {
    body = logs.map((log) => (
      <section key={log.filename} className="plx-settings-log">
        <h4 className="plx-settings-log-name">{log.filename}</h4>
        <pre className="plx-mono-block plx-selectable">{log.content}</pre>
      </section>
    ));
  }

  return (
    <SettingsRow rowId="sync-logs" icon={FileWarning} title={t("settings.syncLogs")} description={t("settings.syncLogsDesc")}>
      <ActionButton
        onClick={() => {
          setOpen(true);
          void load();
        }}
      >
        {t("settings.openSyncLogs")}
      </ActionButton>
      {open ? (
        <SettingsModal
          icon={FileWarning}
          title={t("settings.syncLogs")}
          width="lg"
          onClose={() => setOpen(false)}
          actions={
            <>
              <ActionButton icon={REFRESH_ICON} disabled={loading} onClick={() => void load()}>
                {t("common.refresh")}
              </ActionButton>
              <ActionButton
                icon={copied ? undefined : Copy}
                disabled={loading || logs.length === 0}
                onClick={() => void copy.copy(syncLogsCopyText(logs), "syncLogs")}
              >
                {copied ? t("common.copied") : t("settings.copySyncLogs")}
              </ActionButton>
              <ActionButton tone="danger" icon={Trash2} disabled={clearing || logs.length === 0} onClick={() => void clear()}>
                {t("settings.clearSyncLogs")}
              </ActionButton>
            </>
          }
        >
          {body}
        </SettingsModal>
      ) : null}
    </SettingsRow>
  );
}
