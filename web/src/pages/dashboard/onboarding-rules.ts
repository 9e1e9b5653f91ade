import { readJson, writeJson } from "../../bridge/storage";

// The getting-started list: its five steps, the state kept in local storage
// and the marking of the steps the system sees done.

export const ONBOARDING_KEY = "penlore-onboarding-state";
export const ONBOARDING_STEPS = ["install", "save", "clipboard", "remote", "editor"] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export interface OnboardingState {
  dismissed: boolean;
  /** In the order the steps were marked; an id is never removed. */
  completed: OnboardingStep[];
}

export const DEFAULT_ONBOARDING: OnboardingState = { dismissed: false, completed: ["install"] };

function isOnboardingState(value: unknown): value is OnboardingState {
  if (typeof value !== "object" || value === null) return false;
  const { dismissed, completed } = value as Record<string, unknown>;
  return typeof dismissed === "boolean" && Array.isArray(completed) && completed.every((id) => typeof id === "string");
}

/** The stored state; a missing or malformed value gives the default. Unknown step ids are left out. */
export function readOnboarding(): OnboardingState {
  const stored = readJson("local", ONBOARDING_KEY, isOnboardingState);
  if (!stored) return { ...DEFAULT_ONBOARDING, completed: [...DEFAULT_ONBOARDING.completed] };
  const known = stored.completed.filter((id): id is OnboardingStep => (ONBOARDING_STEPS as readonly string[]).includes(id));
  return { dismissed: stored.dismissed, completed: [...new Set(known)] };
}

export function writeOnboarding(state: OnboardingState): void {
  writeJson("local", ONBOARDING_KEY, state);
}

export interface OnboardingSignals {
  hasConversations: boolean;
  clipboardActive: boolean;
  hasRemote: boolean;
  editorConfigured: boolean;
}

/** The steps whose condition holds now, `install` always. */
export function stepsSeenDone(signals: OnboardingSignals): OnboardingStep[] {
  const done: OnboardingStep[] = ["install"];
  if (signals.hasConversations) done.push("save");
  if (signals.clipboardActive) done.push("clipboard");
  if (signals.hasRemote) done.push("remote");
  if (signals.editorConfigured) done.push("editor");
  return done;
}

/** `state` with `steps` added at the end where missing; the same object when nothing was added. */
export function markDone(state: OnboardingState, steps: readonly OnboardingStep[]): OnboardingState {
  const added = steps.filter((s) => !state.completed.includes(s));
  return added.length === 0 ? state : { ...state, completed: [...state.completed, ...added] };
}

export function allDone(state: OnboardingState): boolean {
  return ONBOARDING_STEPS.every((s) => state.completed.includes(s));
}

export const COUNTDOWN_SECONDS = 5;

/**
 * Shows 5, 4, 3, 2, 1 a second apart through `onTick` and calls `onDone` a
 * second after the 1. Returns the function that stops it.
 */
export function runCountdown(onTick: (secondsLeft: number) => void, onDone: () => void, seconds = COUNTDOWN_SECONDS): () => void {
  let left = seconds;
  onTick(left);
  const timer = setInterval(() => {
    left -= 1;
    if (left > 0) {
      onTick(left);
      return;
    }
    clearInterval(timer);
    onDone();
  }, 1000);
  return () => clearInterval(timer);
}
