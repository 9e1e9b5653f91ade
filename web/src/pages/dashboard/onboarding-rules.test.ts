import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installStorage } from "../../test-support/storage";
import { allDone, markDone, ONBOARDING_KEY, readOnboarding, runCountdown, stepsSeenDone, writeOnboarding } from "./onboarding-rules";

describe("onboarding state", () => {
  beforeEach(() => {
    installStorage();
  });

  it.each([
    ["nothing stored", null, { dismissed: false, completed: ["install"] }],
    ["a good state", JSON.stringify({ dismissed: true, completed: ["install", "remote"] }), { dismissed: true, completed: ["install", "remote"] }],
    ["broken JSON", "{dismissed", { dismissed: false, completed: ["install"] }],
    ["null", "null", { dismissed: false, completed: ["install"] }],
    ["a dismissed text", JSON.stringify({ dismissed: "yes", completed: [] }), { dismissed: false, completed: ["install"] }],
    ["completed not a list", JSON.stringify({ dismissed: false, completed: "install" }), { dismissed: false, completed: ["install"] }],
    ["numbers in the list", JSON.stringify({ dismissed: false, completed: [1, 2] }), { dismissed: false, completed: ["install"] }],
    ["unknown and repeated ids", JSON.stringify({ dismissed: false, completed: ["save", "later", "save"] }), { dismissed: false, completed: ["save"] }],
  ])("reads %s", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(ONBOARDING_KEY, stored);
    expect(readOnboarding()).toEqual(expected);
  });

  it("marks what the system sees done, keeps what stopped holding and writes it back", () => {
    const first = markDone({ dismissed: false, completed: [] }, stepsSeenDone({ hasConversations: false, clipboardActive: true, hasRemote: true, editorConfigured: false }));
    expect(first.completed).toEqual(["install", "clipboard", "remote"]);
    const later = markDone(first, stepsSeenDone({ hasConversations: true, clipboardActive: false, hasRemote: false, editorConfigured: true }));
    expect(later.completed).toEqual(["install", "clipboard", "remote", "save", "editor"]);
    expect(allDone(later)).toBe(true);
    expect(allDone(first)).toBe(false);
    expect(markDone(later, ["install", "save"])).toBe(later);
    writeOnboarding(later);
    expect(readOnboarding()).toEqual(later);
  });
});

describe("onboarding countdown", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows 5 to 1 a second apart and ends a second after the 1", () => {
    const ticks: number[] = [];
    let done = 0;
    runCountdown((s) => ticks.push(s), () => done++);
    vi.advanceTimersByTime(4000);
    expect([ticks, done]).toEqual([[5, 4, 3, 2, 1], 0]);
    vi.advanceTimersByTime(1000);
    expect(done).toBe(1);
    vi.advanceTimersByTime(5000);
    expect([ticks.length, done]).toEqual([5, 1]);
  });

  it("stops when cleared", () => {
    let done = 0;
    const stop = runCountdown(() => {}, () => done++);
    vi.advanceTimersByTime(2500);
    stop();
    vi.advanceTimersByTime(10000);
    expect(done).toBe(0);
  });
});
