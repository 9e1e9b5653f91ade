import { remoteUrlProblem } from "./remote-url";
import type { Editor, InitRequest, InitResult, SetupProgress, SshKeyCandidate, SshKeySuggestion } from "../../bridge";

// What the setup wizard derives from its state: the steps it walks, the
// request it sends and how it folds the answers of the desktop side in.

export type SetupStep = "language" | "storage" | "ssh_key" | "editors" | "running" | "done";
export type StorageMode = "local" | "remote";
export type ProviderId = "github" | "gitlab" | "gitee" | "bitbucket" | "other";

export interface HostingProvider {
  id: ProviderId;
  label: string;
  repoLimit: string;
  fileLimit: string;
  freeStorage: string;
  /** The colour of the provider's dot. */
  dotToken: string;
  /** An example SSH remote for the URL field. */
  placeholder: string;
}

export const HOSTING_PROVIDERS: readonly HostingProvider[] = [
  { id: "github", label: "GitHub", repoLimit: "< 5GB", fileLimit: "100MB", freeStorage: "unlimited", dotToken: "--plx-provider-github", placeholder: "git@github.com:user/penlore-data.git" },
  { id: "gitlab", label: "GitLab", repoLimit: "10GB", fileLimit: "—", freeStorage: "5GB", dotToken: "--plx-provider-gitlab", placeholder: "git@gitlab.com:user/penlore-data.git" },
  { id: "gitee", label: "Gitee", repoLimit: "500MB", fileLimit: "100MB", freeStorage: "5GB", dotToken: "--plx-provider-gitee", placeholder: "git@gitee.com:user/penlore-data.git" },
  { id: "bitbucket", label: "Bitbucket", repoLimit: "4GB", fileLimit: "—", freeStorage: "1GB", dotToken: "--plx-provider-bitbucket", placeholder: "git@bitbucket.org:user/penlore-data.git" },
  { id: "other", label: "Other", repoLimit: "—", fileLimit: "—", freeStorage: "—", dotToken: "--plx-provider-other", placeholder: "git@git.example.com:user/penlore-data.git" },
];

/**
 * The hosting service whose deploy-keys page `url` is, named as its users
 * know it (the desktop side gives pages of GitHub, GitLab and Gitee only);
 * another host by its name.
 */
export function deployKeysService(url: string): string {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return url;
  }
  return DEPLOY_KEY_SERVICES[host] ?? host;
}

const DEPLOY_KEY_SERVICES: Partial<Record<string, string>> = { "github.com": "GitHub", "gitlab.com": "GitLab", "gitee.com": "Gitee" };

export function providerById(id: ProviderId | null): HostingProvider | null {
  return HOSTING_PROVIDERS.find((p) => p.id === id) ?? null;
}

/** The choices that decide the steps and the request. */
export interface SetupChoices {
  language: string;
  mode: StorageMode;
  provider: ProviderId | null;
  remoteUrl: string;
  selectedKey: string | null;
  editors: Editor[];
}

/** A remote that `init_penlore` reaches over SSH, and so needs a key for. */
export function isSshRemote(mode: StorageMode, remoteUrl: string): boolean {
  if (mode !== "remote") return false;
  const url = remoteUrl.trim();
  return url.startsWith("git@") || url.startsWith("ssh://");
}

/** The numbered steps: the key step only for an SSH remote. */
export function stepSequence(mode: StorageMode, remoteUrl: string): SetupStep[] {
  return isSshRemote(mode, remoteUrl) ? ["language", "storage", "ssh_key", "editors"] : ["language", "storage", "editors"];
}

/** Local, or a platform and a remote URL of one of git's forms. */
export function storageComplete(mode: StorageMode, provider: ProviderId | null, remoteUrl: string): boolean {
  return mode === "local" || (provider !== null && remoteUrl.trim() !== "" && remoteUrlProblem(remoteUrl) === null);
}

export function setupFailed(initError: string, result: InitResult | null): boolean {
  return initError !== "" || (result !== null && !result.success);
}

/**
 * The sync after the setup: not needed (no remote, or the setup failed),
 * running, ended (with the desktop side's text), or past the wizard's
 * deadline, where it goes on in the background.
 */
export type FirstSync =
  | { phase: "none" | "running" | "late" }
  | { phase: "ok" | "failed"; message: string };

/** A little more than the desktop side's time limit of one sync (60 s). */
export const INIT_SYNC_DEADLINE_MS = 75_000;

/** Where "Try Again" leads. */
export function retryStep(mode: StorageMode): SetupStep {
  return mode === "local" ? "editors" : "storage";
}

export function buildInitRequest(choices: SetupChoices): InitRequest {
  const ssh = isSshRemote(choices.mode, choices.remoteUrl);
  return {
    lang: choices.language,
    git_url: choices.mode === "remote" ? choices.remoteUrl.trim() : "",
    ssh_key_path: ssh ? choices.selectedKey : null,
    access_token: null,
    editors: [...choices.editors],
  };
}

/** Ticks an editor that is not ticked (at the end), unticks one that is. */
export function toggleEditor(editors: readonly Editor[], id: Editor): Editor[] {
  return editors.includes(id) ? editors.filter((e) => e !== id) : [...editors, id];
}

/** The log keeps the newest entries: at most this many. */
export const PROGRESS_LOG_CAP = 81;

export function appendProgress(log: readonly SetupProgress[], entry: SetupProgress): SetupProgress[] {
  return [...log.slice(-(PROGRESS_LOG_CAP - 1)), entry];
}

/**
 * The first sync's entry tells how far it is: the running sync's entry at
 * the end of the log takes `message`, so that its progress is one line, not
 * a hundred; the log is left as it is once that entry is not the last.
 */
export function withSyncProgress(log: readonly SetupProgress[], message: string): SetupProgress[] {
  const last = log[log.length - 1];
  if (!last || last.step !== "sync" || last.status !== "running") return [...log];
  return [...log.slice(0, -1), { ...last, message }];
}

/** The key chosen after a scan: the recommended one, else the first usable one. */
export function initialKeySelection(suggestion: SshKeySuggestion): string | null {
  return suggestion.recommended_key_path ?? suggestion.candidates.find((c) => !c.encrypted)?.path ?? null;
}

/** After Refresh: the key the user chose while it is still offered and usable, else the first choice. */
export function keySelectionAfterRefresh(current: string | null, suggestion: SshKeySuggestion): string | null {
  if (current !== null && suggestion.candidates.some((c) => c.path === current && !c.encrypted)) return current;
  return initialKeySelection(suggestion);
}

/** A newly generated key goes first and is the only recommended one. */
export function withGeneratedKey(candidates: readonly SshKeyCandidate[], generated: SshKeyCandidate): SshKeyCandidate[] {
  return [generated, ...candidates.filter((c) => c.path !== generated.path).map((c) => ({ ...c, recommended: false }))];
}

/**
 * A scan's answer with the keys generated earlier in this session added in
 * front when it did not find them: a key made while the host was mistyped is
 * still the user's key once the host is corrected. The newest of them is the
 * recommended one only when the scan recommends none.
 */
export function withSessionKeys(suggestion: SshKeySuggestion, generated: readonly SshKeyCandidate[]): SshKeySuggestion {
  const found = new Set(suggestion.candidates.map((c) => c.path));
  const missing = generated.filter((c) => !found.has(c.path));
  if (missing.length === 0) return suggestion;
  const recommendGenerated = suggestion.recommended_key_path === null && !missing[0].encrypted;
  return {
    ...suggestion,
    candidates: [...missing.map((c, i) => ({ ...c, recommended: recommendGenerated && i === 0 })), ...suggestion.candidates],
    recommended_key_path: recommendGenerated ? missing[0].path : suggestion.recommended_key_path,
  };
}

/** The keys generated in this session, newest first, one per path. */
export function rememberGeneratedKey(generated: readonly SshKeyCandidate[], key: SshKeyCandidate): SshKeyCandidate[] {
  return [key, ...generated.filter((c) => c.path !== key.path)];
}

/**
 * How a setup ended, as the end view and the wizard's left column both tell
 * it: failed, set up with the first sync failed or still running in the
 * background, set up and synced, or set up without a remote to sync.
 */
export type SetupOutcome = "failed" | "syncFailed" | "syncLate" | "synced" | "complete";

export function setupOutcome(initError: string, result: InitResult | null, firstSync: FirstSync): SetupOutcome {
  if (setupFailed(initError, result)) return "failed";
  if (firstSync.phase === "failed") return "syncFailed";
  if (firstSync.phase === "late") return "syncLate";
  return firstSync.phase === "ok" ? "synced" : "complete";
}

/** "Repo: 10GB · File: — · Free: 5GB", with the three labels in the current language. */
export function limitsLine(provider: HostingProvider, labels: { repo: string; file: string; free: string }): string {
  return [`${labels.repo}: ${provider.repoLimit}`, `${labels.file}: ${provider.fileLimit}`, `${labels.free}: ${provider.freeStorage}`].join(" · ");
}
