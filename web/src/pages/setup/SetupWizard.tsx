import {
  ArrowLeft,
  ArrowRight,
  Check,
  CircleAlert,
  CircleCheck,
  Copy,
  ExternalLink,
  KeyRound,
  LoaderCircle,
  Rocket,
  RotateCcw,
  X,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { invoke, type Editor, type SetupProgress } from "../../bridge";
import { ActionButton, Badge, ErrorDetails, Icon, REFRESH_ICON } from "../../components";
import { countKey, desktopText, useI18n, type TextKey } from "../../i18n";
import {
  deployKeysService,
  HOSTING_PROVIDERS,
  isSshRemote,
  limitsLine,
  providerById,
  setupOutcome,
  stepSequence,
  storageComplete,
  type SetupOutcome,
  type SetupStep,
} from "./setup-rules";
import { remoteUrlProblem } from "./remote-url";
import { useSetupWizard, type SetupWizardModel } from "./useSetupWizard";

export interface SetupWizardProps {
  /** Called once, by "Enter Penlore"; the first sync has run by then. */
  onComplete: () => void;
  /**
   * Told true when a setup starts here and false when the wizard, having
   * run one, is gone without entering: the window keeps the wizard and its
   * outcome meanwhile, although the new repository makes the status say set up.
   */
  onHold?: (held: boolean) => void;
}

type T = ReturnType<typeof useI18n.getState>["t"];

// Title, description and tip of each view before the end; the language
// step's title and description stay English.
const STEP_TEXTS: Record<Exclude<SetupStep, "done">, { title: (t: T) => string; desc: (t: T) => string; tip: TextKey }> = {
  language: { title: () => "Welcome to Penlore", desc: () => "Choose your preferred language", tip: "setup.tipLanguage" },
  storage: { title: (t) => t("setup.storageTitle"), desc: (t) => t("setup.storageDesc"), tip: "setup.tipStorageLocal" },
  ssh_key: { title: (t) => t("setup.sshSelectTitle"), desc: (t) => t("setup.sshSelectDesc"), tip: "setup.sshWriteAccess" },
  editors: { title: (t) => t("setup.editorsTitle"), desc: (t) => t("setup.editorsDesc"), tip: "setup.tipEditors" },
  running: { title: (t) => t("setup.settingUp"), desc: (t) => t("setup.pleaseWait"), tip: "setup.tipSettingUp" },
};


const EDITORS: { id: Editor; title: string; desc: TextKey }[] = [
  { id: "claude", title: "Claude Code", desc: "setup.claudeDesc" },
  { id: "cursor", title: "Cursor", desc: "setup.cursorDesc" },
  { id: "codex", title: "Codex", desc: "setup.codexDesc" },
];

const LANGUAGES = [
  { code: "en", mark: "EN", title: "English" },
  { code: "zh", mark: "ZH", title: "中文" },
] as const;

/** The first-run view: language, storage, SSH key and editors, then the setup with its live log. */
export function SetupWizard({ onComplete, onHold }: SetupWizardProps) {
  const t = useI18n((s) => s.t);
  const wizard = useSetupWizard(onComplete, onHold);
  const { step } = wizard.state;

  return (
    <div className="plx-page plx-setup" data-page="setup" data-step={step}>
      <div className="plx-setup-card" data-done={step === "done" ? "true" : undefined}>
        <SetupSidebar wizard={wizard} t={t} />
        <section className="plx-setup-panel">
          {step === "language" ? <LanguageStep wizard={wizard} t={t} /> : null}
          {step === "storage" ? <StorageStep wizard={wizard} t={t} /> : null}
          {step === "ssh_key" ? <KeyStep wizard={wizard} t={t} /> : null}
          {step === "editors" ? <EditorsStep wizard={wizard} t={t} /> : null}
          {step === "running" ? <RunningView log={wizard.state.log} t={t} /> : null}
          {step === "done" ? <DoneView wizard={wizard} t={t} /> : null}
        </section>
      </div>
    </div>
  );
}

interface StepProps {
  wizard: SetupWizardModel;
  t: T;
}

/** The title and description of an ended setup; the end view words a failed one in more detail. */
function outcomeTexts(outcome: SetupOutcome, t: T): { title: string; desc: string } {
  switch (outcome) {
    case "failed":
      return { title: t("setup.failed"), desc: "" };
    case "syncFailed":
      return { title: t("setup.firstSyncFailed"), desc: t("setup.firstSyncFailedDesc") };
    case "syncLate":
      return { title: t("setup.complete"), desc: t("setup.firstSyncLate") };
    case "synced":
      return { title: t("setup.complete"), desc: t("setup.firstSyncDone") };
    case "complete":
      return { title: t("setup.complete"), desc: t("setup.completeDesc") };
  }
}

function SetupSidebar({ wizard, t }: StepProps) {
  const { step, mode, provider, remoteUrl, initError, result, firstSync } = wizard.state;
  const sequence = stepSequence(mode, remoteUrl);
  const at = sequence.indexOf(step);
  let title: string;
  let desc: string;
  let tip: string;
  if (step === "done") {
    const outcome = setupOutcome(initError, result, firstSync);
    ({ title, desc } = outcomeTexts(outcome, t));
    if (outcome === "failed") desc = t(mode === "remote" ? "setup.failedRemote" : "setup.failedLocal");
    tip = t("setup.tipSave");
  } else {
    const texts = STEP_TEXTS[step];
    title = texts.title(t);
    desc = texts.desc(t);
    tip = t(step === "storage" && mode === "remote" ? "setup.tipStorageRemote" : texts.tip);
  }
  const remoteLabel = mode === "remote" ? (providerById(provider)?.label ?? "Git") : t("settings.noRemote");

  return (
    <aside className="plx-setup-sidebar">
      <div className="plx-setup-brand">
        <div className="plx-setup-logo" aria-hidden="true">
          PL
        </div>
        <div className="plx-setup-kicker">Penlore Setup</div>
        <h1 className="plx-setup-title">{title}</h1>
        <p className="plx-setup-desc">{desc}</p>
      </div>
      <dl className="plx-setup-facts">
        <dt>{t("dashboard.storage")}</dt>
        <dd>~/.penlore</dd>
        <dt>{t("settings.remoteRepo")}</dt>
        <dd>{remoteLabel}</dd>
        <dt>{t("dashboard.syncStatus")}</dt>
        <dd>{t(mode === "remote" ? "setup.remoteMode" : "setup.localMode")}</dd>
      </dl>
      {at >= 0 ? (
        <ol className="plx-setup-steps">
          {sequence.map((s, i) => {
            const state = i < at ? "completed" : i === at ? "active" : "pending";
            return (
              <li key={s} className="plx-setup-step" data-state={state}>
                <span className="plx-setup-step-number">{state === "completed" ? <Icon icon={Check} size="2xs" /> : i + 1}</span>
                <span>{STEP_TEXTS[s as Exclude<SetupStep, "done">].title(t)}</span>
              </li>
            );
          })}
        </ol>
      ) : null}
      <div className="plx-setup-tip">
        <div className="plx-setup-tip-title">{t("setup.tipTitle")}</div>
        <p>{tip}</p>
      </div>
    </aside>
  );
}

/** A choice button: a leading mark, a title, a description and a check when chosen. */
function Option({
  selected,
  disabled,
  onClick,
  lead,
  title,
  children,
  checkbox = false,
}: {
  selected: boolean;
  disabled?: boolean;
  onClick: () => void;
  lead?: ReactNode;
  title: ReactNode;
  children?: ReactNode;
  checkbox?: boolean;
}) {
  return (
    <button
      type="button"
      className="plx-setup-option"
      data-selected={selected ? "true" : undefined}
      disabled={disabled}
      role={checkbox ? "checkbox" : "radio"}
      aria-checked={selected}
      onClick={onClick}
    >
      {checkbox ? <span className="plx-check-box">{selected ? <Icon icon={Check} size="2xs" /> : null}</span> : null}
      {lead}
      <span className="plx-setup-option-body">
        <span className="plx-setup-option-title">{title}</span>
        {children}
      </span>
      {!checkbox && selected ? <Icon icon={CircleCheck} size="sm" tone="accent" /> : null}
    </button>
  );
}

function StepActions({ children, hint }: { children: ReactNode; hint?: ReactNode }) {
  return (
    <div className="plx-setup-actions-wrap">
      <div className="plx-setup-actions">{children}</div>
      {hint ? <p className="plx-setup-center-hint">{hint}</p> : null}
    </div>
  );
}

function ContinueButton({ t, busy = false, ...rest }: { t: T; busy?: boolean; disabled?: boolean; onClick: () => void }) {
  return (
    <ActionButton variant="primary" {...rest}>
      {t("setup.next")}
      <Icon icon={busy ? LoaderCircle : ArrowRight} size="xs" />
    </ActionButton>
  );
}

function BackButton({ t, onClick }: { t: T; onClick: () => void }) {
  return (
    <ActionButton variant="ghost" icon={ArrowLeft} onClick={onClick}>
      {t("setup.back")}
    </ActionButton>
  );
}

function LanguageStep({ wizard, t }: StepProps) {
  return (
    <div className="plx-setup-step-body">
      <div className="plx-setup-options" role="radiogroup">
        {LANGUAGES.map((l) => (
          <Option
            key={l.code}
            selected={wizard.state.language === l.code}
            onClick={() => wizard.chooseLanguage(l.code)}
            lead={<span className="plx-setup-mark">{l.mark}</span>}
            title={l.title}
          />
        ))}
      </div>
      <StepActions>
        <ContinueButton t={t} onClick={() => wizard.patch({ step: "storage" })} />
      </StepActions>
    </div>
  );
}

function StorageStep({ wizard, t }: StepProps) {
  const { mode, provider, remoteUrl, scanning } = wizard.state;
  const chosen = providerById(provider);
  const urlProblem = remoteUrlProblem(remoteUrl);
  return (
    <div className="plx-setup-step-body">
      <div className="plx-inline-cluster">
        <Badge tone="success">{t("setup.localMode")}</Badge>
        <Badge tone="accent">Git</Badge>
        {mode === "remote" ? <Badge tone="warning">{t("setup.remoteMode")}</Badge> : <Badge tone="muted">{t("settings.noRemote")}</Badge>}
      </div>
      <div className="plx-setup-options" role="radiogroup">
        <Option selected={mode === "local"} onClick={() => wizard.patch({ mode: "local" })} title={t("setup.localMode")}>
          <span className="plx-setup-option-desc">{t("setup.localModeDesc")}</span>
        </Option>
        <Option selected={mode === "remote"} onClick={() => wizard.patch({ mode: "remote" })} title={t("setup.remoteMode")}>
          <span className="plx-setup-option-desc">{t("setup.remoteModeDesc")}</span>
        </Option>
      </div>
      {mode === "remote" ? (
        <div className="plx-setup-remote">
          <div className="plx-section-title">{t("setup.platformTitle")}</div>
          <div className="plx-setup-providers" role="radiogroup">
            {HOSTING_PROVIDERS.map((p) => (
              <button
                key={p.id}
                type="button"
                className="plx-setup-provider"
                role="radio"
                aria-checked={provider === p.id}
                data-selected={provider === p.id ? "true" : undefined}
                onClick={() => wizard.patch({ provider: p.id })}
              >
                <span className="plx-setup-provider-dot" style={{ background: `var(${p.dotToken})` }} />
                {p.id === "other" ? t("setup.platformOther") : p.label}
                {provider === p.id ? <Icon icon={Check} size="2xs" tone="accent" /> : null}
              </button>
            ))}
          </div>
          {chosen ? (
            <>
              {chosen.id !== "other" ? (
                <p className="plx-setup-hint">{limitsLine(chosen, { repo: t("setup.repoLimit"), file: t("setup.fileLimit"), free: t("setup.freeStorage") })}</p>
              ) : null}
              <input
                className="plx-setup-input"
                type="text"
                spellCheck={false}
                autoComplete="off"
                placeholder={chosen.placeholder}
                value={remoteUrl}
                onChange={(e) => wizard.patch({ remoteUrl: e.target.value })}
              />
              {urlProblem ? (
                <p className="plx-setup-warning" role="alert">
                  {t(urlProblem === "transport" ? "setup.remoteUrlTransport" : "setup.remoteUrlForm")}
                </p>
              ) : (
                <p className="plx-setup-hint">{t("setup.gitUrlHint")}</p>
              )}
            </>
          ) : null}
        </div>
      ) : null}
      <StepActions>
        <BackButton t={t} onClick={() => wizard.goBack("language")} />
        <ContinueButton
          t={t}
          busy={scanning}
          disabled={scanning || !storageComplete(mode, provider, remoteUrl)}
          onClick={wizard.continueFromStorage}
        />
      </StepActions>
    </div>
  );
}

function KeyStep({ wizard, t }: StepProps) {
  const { candidates, selectedKey, keyError, scanning, generating } = wizard.state;
  const selected = candidates.find((c) => c.path === selectedKey);
  const allEncrypted = candidates.length > 0 && candidates.every((c) => c.encrypted);
  return (
    <div className="plx-setup-step-body">
      {keyError ? <div className="plx-setup-error">{desktopText(keyError)}</div> : null}
      <div className="plx-setup-options" role="radiogroup">
        {candidates.map((c) => (
          <Option
            key={c.path}
            selected={c.path === selectedKey}
            disabled={c.encrypted}
            onClick={() => wizard.selectKey(c.path)}
            title={
              <>
                <span className="plx-mono-text">{c.path}</span>
                {c.recommended ? <Badge tone="accent">{t("setup.recommended")}</Badge> : null}
                {c.encrypted ? <Badge tone="warning">{t("setup.sshKeyEncrypted")}</Badge> : null}
              </>
            }
          >
            <span className="plx-setup-option-desc">{c.encrypted ? t("setup.sshKeyEncryptedReason") : desktopText(c.reason)}</span>
          </Option>
        ))}
      </div>
      {candidates.length === 0 && !scanning ? <p className="plx-setup-hint">{t("setup.noSshKeysFound")}</p> : null}
      {allEncrypted ? <p className="plx-setup-warning">{t("setup.onlyEncryptedSshKeysFound")}</p> : null}
      <div className="plx-inline-cluster">
        <ActionButton icon={generating ? LoaderCircle : KeyRound} disabled={generating} onClick={wizard.generateKey}>
          {t("setup.generateSshKey")}
        </ActionButton>
        <ActionButton icon={REFRESH_ICON} onClick={wizard.refreshKeys}>
          {t("common.refresh")}
        </ActionButton>
      </div>
      {selected ? <PublicKeyBox publicKey={selected.public_key} wizard={wizard} t={t} /> : null}
      <StepActions>
        <BackButton t={t} onClick={() => wizard.goBack("storage")} />
        <ContinueButton t={t} disabled={!selected} onClick={() => wizard.patch({ step: "editors" })} />
      </StepActions>
    </div>
  );
}

function CopyKeyButton({ publicKey, wizard, t }: { publicKey: string } & StepProps) {
  const copied = wizard.copy.copied !== null;
  return (
    <ActionButton
      variant="ghost"
      icon={copied ? Check : Copy}
      onClick={() => {
        if (publicKey) void wizard.copy.copy(publicKey, "key");
      }}
    >
      {t(copied ? "setup.copied" : "setup.copy")}
    </ActionButton>
  );
}

function PublicKeyBox({ publicKey, wizard, t }: { publicKey: string } & StepProps) {
  return (
    <div className="plx-setup-key-box">
      <Icon icon={KeyRound} size="sm" tone="accent" />
      <code className="plx-setup-key-text">{publicKey}</code>
      <CopyKeyButton publicKey={publicKey} wizard={wizard} t={t} />
    </div>
  );
}

function EditorsStep({ wizard, t }: StepProps) {
  const { editors, mode, remoteUrl } = wizard.state;
  return (
    <div className="plx-setup-step-body">
      <div className="plx-setup-options">
        {EDITORS.map((e) => (
          <Option key={e.id} checkbox selected={editors.includes(e.id)} onClick={() => wizard.toggleEditor(e.id)} title={e.title}>
            <span className="plx-setup-option-desc">{t(e.desc)}</span>
          </Option>
        ))}
      </div>
      <StepActions hint={editors.length === 0 ? t("setup.skipEditorsHint") : undefined}>
        <BackButton t={t} onClick={() => wizard.goBack(isSshRemote(mode, remoteUrl) ? "ssh_key" : "storage")} />
        <ActionButton variant="primary" icon={Rocket} onClick={wizard.startSetup}>
          {t("setup.startSetup")}
        </ActionButton>
      </StepActions>
    </div>
  );
}

const STATUS_ICONS: Record<string, { icon: LucideIcon; tone: "success" | "danger" }> = {
  ok: { icon: CircleCheck, tone: "success" },
  error: { icon: X, tone: "danger" },
};

function RunningView({ log, t }: { log: SetupProgress[]; t: T }) {
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    body.current?.scrollTo({ top: body.current.scrollHeight });
  }, [log]);
  return (
    <div className="plx-setup-step-body plx-setup-running">
      <div className="plx-setup-running-head">
        <Icon icon={LoaderCircle} size="hero" tone="accent" />
        <h2 className="plx-setup-result-title">{t("setup.settingUp")}</h2>
        <p className="plx-setup-desc">{log.at(-1)?.message ?? t("setup.pleaseWait")}</p>
      </div>
      <div className="plx-setup-log">
        <div className="plx-setup-log-head">
          <span>{t("setup.initLogTitle")}</span>
          <span className="plx-setup-log-count">{t(countKey("setup.initLogCount", log.length), log.length)}</span>
        </div>
        <div className="plx-setup-log-body" ref={body}>
          {log.length === 0 ? <p className="plx-setup-hint">{t("setup.initWaitingLog")}</p> : null}
          {log.map((entry, i) => {
            const look = STATUS_ICONS[entry.status];
            return (
              <div key={i} className="plx-setup-log-entry" data-status={entry.status}>
                <Icon icon={look?.icon ?? LoaderCircle} size="xs" tone={look?.tone ?? "accent"} />
                <div>
                  <div className="plx-setup-log-message">{entry.message}</div>
                  <div className="plx-setup-log-step">{entry.step}</div>
                </div>
              </div>
            );
          })}
        </div>
      </div>
      <p className="plx-setup-hint">{t("setup.initLongRunningHint")}</p>
    </div>
  );
}

function DoneView({ wizard, t }: StepProps) {
  const { initError, result, mode, deployKeysUrl, entering } = wizard.state;
  if (initError) {
    return (
      <div className="plx-setup-step-body plx-setup-done">
        <Icon icon={CircleAlert} size="hero" tone="danger" />
        <h2 className="plx-setup-result-title" data-tone="danger">
          {t("setup.failed")}
        </h2>
        <p className="plx-setup-error-text">{desktopText(initError)}</p>
        <StepActions>
          <ActionButton variant="primary" icon={RotateCcw} onClick={wizard.retry}>
            {t("setup.retry")}
          </ActionButton>
        </StepActions>
      </div>
    );
  }
  if (!result) return null;
  const { firstSync } = wizard.state;
  const outcome = setupOutcome(initError, result, firstSync);
  const failed = outcome === "failed";
  const syncFailed = outcome === "syncFailed";
  const tone = failed ? "danger" : syncFailed || outcome === "syncLate" ? "warning" : "success";
  const deployPage = result.deploy_keys_url ?? deployKeysUrl;
  let { title, desc } = outcomeTexts(outcome, t);
  if (failed) desc = t(mode === "remote" ? "setup.failedRemoteDetail" : "setup.failedLocal");
  return (
    <div className="plx-setup-step-body plx-setup-done" data-first-sync={firstSync.phase}>
      <Icon icon={tone === "success" ? CircleCheck : CircleAlert} size="hero" tone={tone} />
      <h2 className="plx-setup-result-title" data-tone={tone}>
        {title}
      </h2>
      <p className="plx-setup-desc plx-setup-centered">{desc}</p>
      {firstSync.phase === "failed" ? <ErrorDetails className="plx-setup-error plx-setup-sync-error" text={firstSync.message} /> : null}
      {result.steps.length > 0 ? (
        <ul className="plx-setup-results">
          {result.steps.map((s, i) => (
            <li key={i} data-ok={s.ok ? "true" : "false"}>
              <Icon icon={s.ok ? Check : X} size="xs" tone={s.ok ? "success" : "danger"} />
              <span>{desktopText(s.message)}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {result.ssh_public_key && deployPage ? (
        <div className="plx-setup-deploy-key">
          <div className="plx-card-head">
            <Icon icon={KeyRound} size="sm" tone="accent" />
            <span className="plx-card-title">{t("setup.sshKeyTitle")}</span>
            <span className="plx-setup-grow" />
            <CopyKeyButton publicKey={result.ssh_public_key} wizard={wizard} t={t} />
          </div>
          <pre className="plx-mono-block plx-setup-key-text">{result.ssh_public_key}</pre>
          <p className="plx-setup-hint">{t("setup.sshKeyHint")}</p>
          <p className="plx-setup-warning">{t("setup.sshWriteAccess")}</p>
          <ActionButton
            icon={ExternalLink}
            onClick={() => invoke("plugin:opener|open_url", { url: deployPage }).catch((e) => console.error("open_url failed:", e))}
          >
            {t("setup.openDeployKeys", deployKeysService(deployPage))}
          </ActionButton>
        </div>
      ) : null}
      <StepActions>
        {failed ? (
          <>
            <ActionButton variant="ghost" onClick={() => wizard.patch({ step: "language" })}>
              {t("setup.startOver")}
            </ActionButton>
            <ActionButton variant="primary" icon={RotateCcw} onClick={wizard.retry}>
              {t("setup.retry")}
            </ActionButton>
          </>
        ) : syncFailed ? (
          <>
            <ActionButton variant="ghost" icon={ArrowLeft} disabled={entering} onClick={wizard.retry}>
              {t("setup.backToRemote")}
            </ActionButton>
            <ActionButton variant="primary" icon={entering ? LoaderCircle : ArrowRight} disabled={entering} onClick={wizard.enter}>
              {t(entering ? "setup.pleaseWait" : "setup.enterAnyway")}
            </ActionButton>
          </>
        ) : (
          <ActionButton variant="primary" icon={entering ? LoaderCircle : ArrowRight} disabled={entering} onClick={wizard.enter}>
            {t(entering ? "setup.pleaseWait" : "setup.enterApp")}
          </ActionButton>
        )}
      </StepActions>
    </div>
  );
}
