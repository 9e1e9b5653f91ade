import { Check, ChevronRight, Clipboard, Cloud, CodeXml, MessageSquare, PartyPopper, X, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { invoke, type PageId } from "../../bridge";
import { ActionButton, ClipboardPrivacyDialog, clipboardPrivacyAccepted, Icon, type IconTone } from "../../components";
import { useI18n, type TextKey } from "../../i18n";
import { useSyncStore } from "../../stores";
import {
  allDone,
  markDone,
  ONBOARDING_STEPS,
  readOnboarding,
  runCountdown,
  stepsSeenDone,
  writeOnboarding,
  type OnboardingState,
  type OnboardingStep,
} from "./onboarding-rules";

export interface OnboardingChecklistProps {
  hasConversations: boolean;
  clipboardActive: boolean;
  editorConfigured: boolean;
  onNavigate: (page: PageId) => void;
}

interface StepLook {
  icon: LucideIcon;
  tone: IconTone;
  title: TextKey;
  desc: TextKey;
}

const STEPS: Record<OnboardingStep, StepLook> = {
  install: { icon: Check, tone: "success", title: "onboarding.installDone", desc: "onboarding.installDoneDesc" },
  save: { icon: MessageSquare, tone: "accent", title: "onboarding.firstSave", desc: "onboarding.firstSaveDesc" },
  clipboard: { icon: Clipboard, tone: "pink", title: "onboarding.enableClipboard", desc: "onboarding.enableClipboardDesc" },
  remote: { icon: Cloud, tone: "accent", title: "onboarding.connectRemote", desc: "onboarding.connectRemoteDesc" },
  editor: { icon: CodeXml, tone: "yellow", title: "onboarding.configureEditor", desc: "onboarding.configureEditorDesc" },
};

/** The getting-started card of the dashboard: five steps, each ticked off as the system sees it done. */
export function OnboardingChecklist({ hasConversations, clipboardActive, editorConfigured, onNavigate }: OnboardingChecklistProps) {
  const t = useI18n((s) => s.t);
  // Ticked once a sync has reached the remote, not when a URL is merely set.
  const hasRemote = useSyncStore((s) => (s.gitStatus?.git_remote ?? "") !== "" && s.gitStatus?.remote_synced === true);
  const [state, setState] = useState<OnboardingState>(readOnboarding);
  const [privacyOpen, setPrivacyOpen] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState<number | null>(null);

  const update = (change: (s: OnboardingState) => OnboardingState) =>
    setState((s) => {
      const next = change(s);
      if (next !== s) writeOnboarding(next);
      return next;
    });

  useEffect(() => {
    update((s) => markDone(s, stepsSeenDone({ hasConversations, clipboardActive, hasRemote, editorConfigured })));
  }, [hasConversations, clipboardActive, hasRemote, editorConfigured]);

  const complete = allDone(state);
  // The final countdown: the card goes for good five seconds after the last step.
  useEffect(() => {
    if (state.dismissed || !complete) return;
    const stop = runCountdown(setSecondsLeft, () => update((s) => ({ ...s, dismissed: true })));
    return () => {
      stop();
      setSecondsLeft(null);
    };
  }, [complete, state.dismissed]);

  if (state.dismissed) return null;

  const startWatch = () => {
    invoke("start_clipboard_watch").then(
      () => update((s) => markDone(s, ["clipboard"])),
      () => {},
    );
  };
  const enableClipboard = () => {
    if (clipboardPrivacyAccepted()) startWatch();
    else setPrivacyOpen(true);
  };
  const toSettings = () => onNavigate("settings");
  const doneCount = ONBOARDING_STEPS.filter((s) => state.completed.includes(s)).length;

  const action = (step: OnboardingStep): { label: TextKey; run: () => void } | null => {
    if (step === "save") return editorConfigured ? null : { label: "onboarding.goToSettings", run: toSettings };
    if (step === "clipboard") return { label: "onboarding.enable", run: enableClipboard };
    if (step === "remote" || step === "editor") return { label: "onboarding.goToSettings", run: toSettings };
    return null;
  };

  return (
    <section className="plx-onboarding" data-complete={complete ? "true" : "false"} data-testid="onboarding">
      <div className="plx-onboarding-head">
        {complete ? <Icon icon={PartyPopper} size="md" tone="success" /> : null}
        <div className="plx-onboarding-title">
          {complete ? t("onboarding.allDone") : `${t("onboarding.title")} ${doneCount}/${ONBOARDING_STEPS.length}`}
        </div>
        <ActionButton variant="ghost" icon={X} className="plx-onboarding-skip" onClick={() => update((s) => ({ ...s, dismissed: true }))}>
          {secondsLeft !== null ? `${secondsLeft}s` : t("onboarding.dismiss")}
        </ActionButton>
      </div>
      {complete ? null : (
        <>
          <div className="plx-onboarding-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={(doneCount / ONBOARDING_STEPS.length) * 100}>
            <div style={{ width: `${(doneCount / ONBOARDING_STEPS.length) * 100}%` }} />
          </div>
          <ol className="plx-onboarding-steps">
            {ONBOARDING_STEPS.map((step) => {
              const look = STEPS[step];
              const done = state.completed.includes(step);
              const next = done ? null : action(step);
              const desc = step === "save" && !editorConfigured ? "onboarding.firstSaveNeedEditorDesc" : look.desc;
              return (
                <li key={step} className="plx-onboarding-step" data-step={step} data-done={done ? "true" : "false"}>
                  <span className="plx-check-box">{done ? <Icon icon={Check} size="2xs" tone="success" /> : null}</span>
                  <Icon icon={look.icon} size="sm" tone={look.tone} />
                  <div className="plx-onboarding-text">
                    <div className="plx-onboarding-step-title">{t(look.title)}</div>
                    <div className="plx-onboarding-step-desc">{t(desc)}</div>
                  </div>
                  {next ? (
                    <ActionButton onClick={next.run}>
                      {t(next.label)}
                      <Icon icon={ChevronRight} size="xs" />
                    </ActionButton>
                  ) : null}
                </li>
              );
            })}
          </ol>
        </>
      )}
      {privacyOpen ? (
        <ClipboardPrivacyDialog
          onEnable={() => {
            setPrivacyOpen(false);
            startWatch();
          }}
          onCancel={() => setPrivacyOpen(false)}
        />
      ) : null}
    </section>
  );
}
