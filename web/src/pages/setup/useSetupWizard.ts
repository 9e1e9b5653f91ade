import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, listen, type Editor, type EventMap, type InitResult, type SetupProgress, type SshKeyCandidate, type SyncEndPayload } from "../../bridge";
import { useCopyFeedback } from "../../components";
import { t, useI18n, type Locale } from "../../i18n";
import { showSyncStateIn, syncStageText } from "../../stores";
import {
  appendProgress,
  buildInitRequest,
  initialKeySelection,
  isSshRemote,
  keySelectionAfterRefresh,
  rememberGeneratedKey,
  retryStep,
  toggleEditor,
  withGeneratedKey,
  withSyncProgress,
  withSessionKeys,
  INIT_SYNC_DEADLINE_MS,
  type FirstSync,
  type ProviderId,
  type SetupStep,
  type StorageMode,
} from "./setup-rules";

// The wizard's state and what its buttons do. Nothing of it outlives the
// view: everything travels in the one `init_penlore` request, except the
// language, which applies at once.

export interface SetupWizardState {
  step: SetupStep;
  language: Locale;
  mode: StorageMode;
  provider: ProviderId | null;
  remoteUrl: string;
  candidates: SshKeyCandidate[];
  /** The keys generated in this session, newest first: offered by every later scan. */
  generatedKeys: SshKeyCandidate[];
  selectedKey: string | null;
  /** The deploy-keys page named by the last scan. */
  deployKeysUrl: string | null;
  keyError: string;
  scanning: boolean;
  generating: boolean;
  editors: Editor[];
  log: SetupProgress[];
  result: InitResult | null;
  initError: string;
  /** The first sync with the remote after a setup that needs one. */
  firstSync: FirstSync;
  entering: boolean;
}

const COPIED_MS = 2000;
// The running view is painted before the desktop side starts working.
const PAINT_GRACE_MS = 80;


/**
 * Starts the sync after the setup and waits for its `git-sync-end`, or for
 * the deadline (null): the desktop side bounds the sync by the git time
 * limit, the deadline only guards against an end that never comes.
 */
function runFirstSync(): Promise<SyncEndPayload | null> {
  return new Promise((resolve) => {
    let settled = false;
    let stop: (() => Promise<void>) | null = null;
    const finish = (outcome: SyncEndPayload | null) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      void stop?.();
      resolve(outcome);
    };
    const timer = setTimeout(() => finish(null), INIT_SYNC_DEADLINE_MS);
    // Listening first: the end may come before `invoke` answers.
    listen("git-sync-end", (event) => finish(event.payload)).then(
      (unlisten) => {
        if (settled) void unlisten();
        else stop = unlisten;
        invoke("sync_remote_init").catch((error) => finish({ ok: false, message: errorText(error) }));
      },
      (error) => finish({ ok: false, message: errorText(error) }),
    );
  });
}

function nextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, PAINT_GRACE_MS)));
}

export function useSetupWizard(onComplete: () => void, onHold?: (held: boolean) => void) {
  const [state, setState] = useState<SetupWizardState>(() => ({
    step: "language",
    language: useI18n.getState().locale,
    mode: "local",
    provider: null,
    remoteUrl: "",
    candidates: [],
    generatedKeys: [],
    selectedKey: null,
    deployKeysUrl: null,
    keyError: "",
    scanning: false,
    generating: false,
    editors: [],
    log: [],
    result: null,
    initError: "",
    firstSync: { phase: "none" },
    entering: false,
  }));
  const latest = useRef(state);
  latest.current = state;
  const patch = useCallback((change: Partial<SetupWizardState>) => setState((s) => ({ ...s, ...change })), []);
  const copy = useCopyFeedback({ failure: "common.errorToast", markMs: COPIED_MS });
  // Each scan gets a number; an answer of an older one is dropped.
  const scanNumber = useRef(0);
  // While the first sync runs and while its failure is on the result page,
  // the wizard is where the window tells it: no toast says it again.
  const endTellingFirstSync = useRef<(() => void) | null>(null);
  const tellFirstSync = useCallback((shown: boolean) => {
    if (shown && !endTellingFirstSync.current) endTellingFirstSync.current = showSyncStateIn();
    if (!shown && endTellingFirstSync.current) {
      endTellingFirstSync.current();
      endTellingFirstSync.current = null;
    }
  }, []);
  useEffect(() => () => tellFirstSync(false), [tellFirstSync]);

  // The log follows the desktop side's progress from mount to unmount: the
  // setup's steps, and how far the first sync is on its own entry.
  useEffect(() => {
    let mounted = true;
    const unlistens: (() => Promise<void>)[] = [];
    const follow = <E extends "setup-init-progress" | "git-sync-progress">(
      event: E,
      apply: (s: SetupWizardState, payload: EventMap[E]) => SetupWizardState,
    ) =>
      listen(event, (e) => {
        if (mounted) setState((s) => apply(s, e.payload));
      }).then(
        (stop) => {
          if (mounted) unlistens.push(stop);
          else void stop();
        },
        (error) => console.error(`Listening to ${event} failed:`, error),
      );
    void follow("setup-init-progress", (s, entry) => ({ ...s, log: appendProgress(s.log, entry) }));
    void follow("git-sync-progress", (s, progress) =>
      s.firstSync.phase === "running"
        ? { ...s, log: withSyncProgress(s.log, `${t("setup.firstSyncRunning")} ${syncStageText(progress, t)}`) }
        : s,
    );
    return () => {
      mounted = false;
      for (const stop of unlistens) void stop();
    };
  }, []);

  // From the start of a setup until the wizard is left, its outcome stays on
  // screen: the first sync's end brings a status that says set up.
  const ranSetup = state.step === "running" || state.step === "done" || state.result !== null;
  useEffect(() => {
    if (!ranSetup || !onHold) return;
    onHold(true);
    return () => onHold(false);
  }, [ranSetup, onHold]);

  const chooseLanguage = (language: Locale) => {
    patch({ language });
    useI18n.getState().setLocale(language);
    invoke("set_language", { lang: language }).catch(() => {});
  };

  const scanKeys = async (refresh = false) => {
    const number = ++scanNumber.current;
    patch({ scanning: true, keyError: "" });
    try {
      const scanned = await invoke("scan_ssh_keys", { gitUrl: latest.current.remoteUrl.trim() });
      if (number !== scanNumber.current) return;
      const answer = withSessionKeys(scanned, latest.current.generatedKeys);
      patch({
        candidates: answer.candidates,
        selectedKey: refresh ? keySelectionAfterRefresh(latest.current.selectedKey, answer) : initialKeySelection(answer),
        deployKeysUrl: answer.deploy_keys_url ?? null,
        step: "ssh_key",
        scanning: false,
      });
    } catch (error) {
      if (number !== scanNumber.current) return;
      patch({ keyError: errorText(error), scanning: false });
    }
  };

  /** Leaves the key scan behind: its answer no longer moves the wizard. */
  const goBack = (step: SetupStep) => {
    scanNumber.current++;
    patch({ step, scanning: false });
  };

  const continueFromStorage = () => {
    copy.clear();
    const { mode, remoteUrl } = latest.current;
    if (isSshRemote(mode, remoteUrl)) {
      void scanKeys();
      return;
    }
    patch({ candidates: [], selectedKey: null, deployKeysUrl: null, keyError: "", step: "editors" });
  };

  const generateKey = async () => {
    patch({ generating: true, keyError: "" });
    try {
      const generated = await invoke("generate_ssh_key", { gitUrl: latest.current.remoteUrl.trim() });
      setState((s) => ({
        ...s,
        candidates: withGeneratedKey(s.candidates, generated),
        generatedKeys: rememberGeneratedKey(s.generatedKeys, generated),
        selectedKey: generated.path,
        generating: false,
      }));
    } catch (error) {
      patch({ keyError: errorText(error), generating: false });
    }
  };

  const selectKey = (path: string) => {
    copy.clear();
    patch({ selectedKey: path });
  };

  const toggle = (id: Editor) => setState((s) => ({ ...s, editors: toggleEditor(s.editors, id) }));

  const startSetup = async () => {
    const request = buildInitRequest(latest.current);
    patch({
      step: "running",
      initError: "",
      result: null,
      log: [{ step: "start", status: "running", message: t("setup.initStarting") }],
    });
    await nextPaint();
    let result: InitResult;
    try {
      result = await invoke("init_penlore", { request });
    } catch (error) {
      patch({ initError: errorText(error), step: "done", firstSync: { phase: "none" } });
      return;
    }
    if (!result.success || !result.needs_remote_sync) {
      patch({ result, step: "done", firstSync: { phase: "none" } });
      return;
    }
    // The setup is only done when the remote answered: the result page
    // waits for the first sync and shows what it came to.
    setState((s) => ({
      ...s,
      result,
      firstSync: { phase: "running" },
      log: appendProgress(s.log, { step: "sync", status: "running", message: t("setup.firstSyncRunning") }),
    }));
    tellFirstSync(true);
    const outcome = await runFirstSync();
    tellFirstSync(outcome?.ok === false);
    patch({
      step: "done",
      firstSync: outcome === null ? { phase: "late" } : outcome.ok ? { phase: "ok", message: outcome.message } : { phase: "failed", message: outcome.message },
    });
  };

  const retry = () => {
    tellFirstSync(false);
    patch({ initError: "", firstSync: { phase: "none" }, step: retryStep(latest.current.mode) });
  };

  const enter = () => {
    const { result, entering } = latest.current;
    if (!result || entering) return;
    patch({ entering: true });
    onComplete();
  };

  return {
    state,
    patch,
    copy,
    chooseLanguage,
    continueFromStorage,
    goBack,
    refreshKeys: () => void scanKeys(true),
    generateKey: () => void generateKey(),
    selectKey,
    toggleEditor: toggle,
    startSetup: () => void startSetup(),
    retry,
    enter,
  };
}

export type SetupWizardModel = ReturnType<typeof useSetupWizard>;
