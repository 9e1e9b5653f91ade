import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen, type Editor, type InitResult, type SetupProgress, type SshKeyCandidate } from "../../bridge";
import { useCopyFeedback } from "../../components";
import { t, useI18n, type Locale } from "../../i18n";
import {
  appendProgress,
  buildInitRequest,
  initialKeySelection,
  isSshRemote,
  retryStep,
  toggleEditor,
  withGeneratedKey,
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
  entering: boolean;
}

const COPIED_MS = 2000;
// The running view is painted before the desktop side starts working.
const PAINT_GRACE_MS = 80;

function errorText(error: unknown): string {
  return typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
}

function nextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, PAINT_GRACE_MS)));
}

export function useSetupWizard(onComplete: (needsRemoteSync: boolean) => void) {
  const [state, setState] = useState<SetupWizardState>(() => ({
    step: "language",
    language: useI18n.getState().locale,
    mode: "local",
    provider: null,
    remoteUrl: "",
    candidates: [],
    selectedKey: null,
    deployKeysUrl: null,
    keyError: "",
    scanning: false,
    generating: false,
    editors: [],
    log: [],
    result: null,
    initError: "",
    entering: false,
  }));
  const latest = useRef(state);
  latest.current = state;
  const patch = useCallback((change: Partial<SetupWizardState>) => setState((s) => ({ ...s, ...change })), []);
  const copy = useCopyFeedback({ errorPrefix: "Error", markMs: COPIED_MS });
  // Each scan gets a number; an answer of an older one is dropped.
  const scanNumber = useRef(0);

  // The log follows the desktop side's progress from mount to unmount.
  useEffect(() => {
    let mounted = true;
    let unlisten: (() => Promise<void>) | null = null;
    listen("setup-init-progress", (event) => {
      if (mounted) setState((s) => ({ ...s, log: appendProgress(s.log, event.payload) }));
    }).then(
      (stop) => {
        if (mounted) unlisten = stop;
        else void stop();
      },
      (error) => console.error("Listening to setup-init-progress failed:", error),
    );
    return () => {
      mounted = false;
      void unlisten?.();
    };
  }, []);

  const chooseLanguage = (language: Locale) => {
    patch({ language });
    useI18n.getState().setLocale(language);
    invoke("set_language", { lang: language }).catch(() => {});
  };

  const scanKeys = async () => {
    const number = ++scanNumber.current;
    patch({ scanning: true, keyError: "" });
    try {
      const answer = await invoke("scan_ssh_keys", { gitUrl: latest.current.remoteUrl.trim() });
      if (number !== scanNumber.current) return;
      patch({
        candidates: answer.candidates,
        selectedKey: initialKeySelection(answer),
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
      setState((s) => ({ ...s, candidates: withGeneratedKey(s.candidates, generated), selectedKey: generated.path, generating: false }));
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
    try {
      const result = await invoke("init_penlore", { request });
      patch({ result, step: "done" });
    } catch (error) {
      patch({ initError: errorText(error), step: "done" });
    }
  };

  const retry = () => patch({ initError: "", step: retryStep(latest.current.mode) });

  const enter = () => {
    const { result, entering } = latest.current;
    if (!result || entering) return;
    patch({ entering: true });
    onComplete(result.needs_remote_sync);
  };

  return {
    state,
    patch,
    copy,
    chooseLanguage,
    continueFromStorage,
    goBack,
    refreshKeys: () => void scanKeys(),
    generateKey: () => void generateKey(),
    selectKey,
    toggleEditor: toggle,
    startSetup: () => void startSetup(),
    retry,
    enter,
  };
}

export type SetupWizardModel = ReturnType<typeof useSetupWizard>;
