import { useEffect, useReducer, useSyncExternalStore } from "react";
import { t } from "./store";
import { countKey } from "./translate";

// Time texts of the lists and readers: the desktop side's date texts read as
// instants, shown relative for a week and absolute after that.

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;
const LOCAL_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})(?::(\d{2}))?$/;
const ISO_DATE_TIME =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(?:([Zz])|([+-])(\d{2}):?(\d{2})?)?$/;

const SECOND = 1000;
const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
const WEEK = 604800;

function validTime(ms: number): number | null {
  return Number.isFinite(ms) ? ms : null;
}

// Y-M-D h:m:s in local time; out-of-range numbers carry into the next unit.
function localTime(parts: string[]): number | null {
  const [y, mo, d, h = "0", mi = "0", s = "0"] = parts;
  return validTime(new Date(+y, +mo - 1, +d, +h, +mi, +s).getTime());
}

function isoTime(text: string): number | null {
  const m = ISO_DATE_TIME.exec(text);
  if (!m) return null;
  const [, y, mo, d, h, mi, s = "0", fraction = "", zulu, sign, offH, offM = "00"] = m;
  const ms = Math.floor(Number(`0.${fraction || "0"}`) * 1000);
  const fields = [+y, +mo - 1, +d, +h, +mi, +s, ms] as const;
  // A written date-time must be a real one: no carrying here.
  const probe = new Date(Date.UTC(...fields));
  if (probe.getUTCMonth() !== fields[1] || probe.getUTCDate() !== fields[2] || +h > 23 || +mi > 59 || +s > 59) {
    return null;
  }
  if (zulu) return probe.getTime();
  if (sign) {
    const offset = (+offH * 60 + +offM) * 60 * 1000;
    return probe.getTime() - (sign === "+" ? offset : -offset);
  }
  return validTime(new Date(...fields).getTime());
}

/** The instant a date text names, in milliseconds, or null. */
export function parseTimeText(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const dateOnly = DATE_ONLY.exec(trimmed);
  if (dateOnly) return localTime(dateOnly.slice(1));
  const local = LOCAL_DATE_TIME.exec(trimmed);
  if (local) return localTime(local.slice(1).map((p) => p ?? "0"));
  if (trimmed.endsWith(" UTC")) {
    return isoTime(trimmed.slice(0, -" UTC".length).replace(" ", "T") + "Z");
  }
  return isoTime(trimmed);
}

// The web view's default locale decides order and separators; tests pass one.
// One formatter per locale and form, made once rather than for every date
// of every row at every render: each holds its locale's data outside the
// script heap, which the collector does not weigh. The kept formatters write
// UTC and are given the local time as a UTC time, so that the zone in force
// at each call counts (a kept formatter would keep the zone it was made in).
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locales: string | undefined, withTime: boolean): Intl.DateTimeFormat {
  const key = `${locales ?? ""}\n${withTime}`;
  let made = formatters.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(locales, {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      ...(withTime ? { hour: "2-digit", minute: "2-digit", hourCycle: "h23" } : {}),
      timeZone: "UTC",
    });
    formatters.set(key, made);
  }
  return made;
}

// The local date and time of an instant, as the UTC time that reads the same.
function asLocal(at: number): number {
  return at - new Date(at).getTimezoneOffset() * 60 * SECOND;
}

/** Date and time (no seconds, 24-hour clock); an unreadable text as it is. */
export function formatDateTime(text: string, locales?: string): string {
  const at = parseTimeText(text);
  return at === null ? text : formatter(locales, true).format(asLocal(at));
}

/** The date alone; an unreadable text shows its first ten characters. */
export function formatDate(text: string, locales?: string): string {
  const at = parseTimeText(text);
  return at === null ? text.slice(0, 10) : formatter(locales, false).format(asLocal(at));
}

/** "Just now", minutes, hours or days ago for a week, then the date and time. */
export function formatRelativeTime(text: string | null | undefined, now = Date.now(), locales?: string): string {
  try {
    const at = parseTimeText(text as string);
    if (at === null) return text as string;
    const s = Math.floor((now - at) / SECOND);
    if (s < 0) return formatDateTime(text as string, locales);
    if (s < MINUTE) return t("time.justNow");
    if (s < HOUR) return t("time.minAgo", Math.floor(s / MINUTE));
    if (s < DAY) return t("time.hrAgo", Math.floor(s / HOUR));
    if (s < WEEK) {
      const days = Math.floor(s / DAY);
      return t(countKey("time.daysAgo", days), days);
    }
    return formatDateTime(text as string, locales);
  } catch {
    return text ?? "";
  }
}

// setTimeout's longest delay; a longer wait is taken in steps.
const LONGEST_TIMEOUT_MS = 2 ** 31 - 1;

/**
 * Milliseconds from `now` until `formatRelativeTime(text)` reads otherwise ("just now" turns into
 * "1 min ago", a minute count into the next, …); null when it never will (an unreadable text, or
 * one older than a week, shown as its date for good).
 */
export function relativeTimeChangesIn(text: string | null | undefined, now = Date.now()): number | null {
  const at = text == null ? null : parseTimeText(text);
  if (at === null) return null;
  const s = Math.floor((now - at) / SECOND);
  // A time still ahead shows its date until it comes.
  if (s < 0) return at - now;
  const step = s < HOUR ? MINUTE : s < DAY ? HOUR : s < WEEK ? DAY : 0;
  if (step === 0) return null;
  return at + (Math.floor(s / step) + 1) * step * SECOND - now;
}

/**
 * `formatRelativeTime(text)`, rendered anew only when it reads otherwise, and only while `shown`
 * (a page: while it is the current one) and its window is shown: a time of yesterday wakes the
 * page once in hours, not every 30 s. Shown again, it renders once at once with the time of then.
 */
export function useRelativeTime(text: string | null | undefined, shown = true): string {
  const [turn, tick] = useReducer((n: number) => n + 1, 0);
  const windowIsShown = useSyncExternalStore(followVisibility, windowShown);
  useEffect(() => {
    if (!shown || !windowIsShown) return;
    const changesIn = relativeTimeChangesIn(text);
    if (changesIn === null) return;
    const timer = setTimeout(tick, Math.min(changesIn, LONGEST_TIMEOUT_MS));
    return () => clearTimeout(timer);
  }, [text, shown, windowIsShown, turn]);
  return formatRelativeTime(text);
}

/**
 * Re-renders the calling view every 30 s while it is `shown` (a page: while it is the current one),
 * so relative times move on. A page brought forward renders anew anyway.
 */
export function useRerenderEvery(shown = true): void {
  useRerenderWhile(shown, 30_000);
}

/**
 * Re-renders the view every `intervalMs` while `ticking` (a count of seconds on screen) and its
 * window is shown. A hidden window (closed to the tray, the quick-paste window between uses) runs
 * no script for it: it renders once as it is shown again, with the times of then.
 */
export function useRerenderWhile(ticking: boolean, intervalMs: number): void {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const shown = useSyncExternalStore(followVisibility, windowShown);
  useEffect(() => {
    if (!ticking || !shown) return;
    const timer = setInterval(tick, intervalMs);
    return () => clearInterval(timer);
  }, [ticking, shown, intervalMs]);
}

function followVisibility(changed: () => void): () => void {
  document.addEventListener("visibilitychange", changed);
  return () => document.removeEventListener("visibilitychange", changed);
}

function windowShown(): boolean {
  return document.visibilityState !== "hidden";
}
