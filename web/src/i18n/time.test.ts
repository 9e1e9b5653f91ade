import { afterAll, describe, expect, it } from "vitest";
import { formatDate, formatDateTime, formatRelativeTime, parseTimeText, relativeTimeChangesIn } from "./time";

// Node applies a changed TZ at once; each zone's table runs with it set.
const originalZone = process.env.TZ;
afterAll(() => {
  // Assigned undefined, process.env would hold the text "undefined".
  if (originalZone === undefined) delete process.env.TZ;
  else process.env.TZ = originalZone;
});

// "sv-SE" writes dates as 2026-06-07 and times as 14:46, which keeps the tables readable.
const LOCALE = "sv-SE";

describe.each([
  // zone, a UTC instant in summer, in winter, an instant at +08:00
  ["Asia/Shanghai", "2026-06-07 22:46", "2026-01-15 20:00", "2026-06-07 14:46"],
  ["Europe/Berlin", "2026-06-07 16:46", "2026-01-15 13:00", "2026-06-07 08:46"],
])("absolute times in %s", (zone, utcSummer, utcWinter, plusEight) => {
  it.each([
    ["a date alone is local midnight", "2026-06-07", "2026-06-07 00:00", "2026-06-07"],
    ["a date with a time is local", "2026-06-07 14:46", "2026-06-07 14:46", "2026-06-07"],
    ["seconds are read and not shown", " 2026-06-07 14:46:59 ", "2026-06-07 14:46", "2026-06-07"],
    ["a UTC suffix is universal time", "2026-06-07 14:46:00 UTC", utcSummer, utcSummer.slice(0, 10)],
    ["Z is universal time", "2026-01-15T12:00:00Z", utcWinter, "2026-01-15"],
    ["an offset is honoured", "2026-06-07T14:46:00+08:00", plusEight, "2026-06-07"],
    ["an ISO time without offset is local", "2026-06-07T14:46:00", "2026-06-07 14:46", "2026-06-07"],
    ["the 30th of February carries into March", "2026-02-30", "2026-03-02 00:00", "2026-03-02"],
    ["a written ISO date must exist", "2026-02-30T10:00:00Z", "2026-02-30T10:00:00Z", "2026-02-30"],
    ["an empty text stays empty", "", "", ""],
    ["an unreadable text stays as it is", "yesterday evening", "yesterday evening", "yesterday "],
  ])("%s", (_name, text, dateTime, date) => {
    process.env.TZ = zone;
    expect(formatDateTime(text, LOCALE)).toBe(dateTime);
    expect(formatDate(text, LOCALE)).toBe(date);
  });

  it("reads a date alone as that zone's midnight", () => {
    process.env.TZ = zone;
    const offsetHours = zone === "Asia/Shanghai" ? 8 : 2;
    expect(parseTimeText("2026-06-07")).toBe(Date.UTC(2026, 5, 7) - offsetHours * 3600_000);
  });
});

describe.each(["Asia/Shanghai", "Europe/Berlin"])("relative times in %s", (zone) => {
  const now = Date.UTC(2026, 5, 7, 12, 0, 0);
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [0, "Just now"],
    [59_999, "Just now"],
    [60_000, "1 min ago"],
    [3_599_000, "59 min ago"],
    [3_600_000, "1 hr ago"],
    [86_399_000, "23 hr ago"],
    [86_400_000, "1 day ago"],
    [604_799_000, "6 days ago"],
  ])("%i ms ago gives %s", (ms, expected) => {
    process.env.TZ = zone;
    expect(formatRelativeTime(ago(ms), now, LOCALE)).toBe(expected);
  });

  it.each([
    ["a week ago", 604_800_000],
    ["half a second ahead", -500],
    ["a day ahead", -86_400_000],
  ])("%s shows the date and time", (_name, ms) => {
    process.env.TZ = zone;
    expect(formatRelativeTime(ago(ms), now, LOCALE)).toBe(formatDateTime(ago(ms), LOCALE));
  });

  // When the text reads otherwise: a moment before, it reads as now; at that moment, otherwise.
  it.each([
    [0, 60_000],
    [10_000, 50_000],
    [59_999, 1],
    [60_000, 60_000],
    [320_000, 40_000],
    [3_599_000, 1_000],
    [3_600_000, 3_600_000],
    [7_800_000, 3_000_000],
    [86_399_000, 1_000],
    [86_400_000, 86_400_000],
    [262_800_000, 82_800_000],
    [604_799_000, 1_000],
    [-500, 500],
    [-90_000, 90_000],
  ])("%i ms ago reads otherwise in %i ms", (ms, changesIn) => {
    process.env.TZ = zone;
    const text = ago(ms);
    expect(relativeTimeChangesIn(text, now)).toBe(changesIn);
    expect(formatRelativeTime(text, now + changesIn - 1, LOCALE)).toBe(formatRelativeTime(text, now, LOCALE));
    expect(formatRelativeTime(text, now + changesIn, LOCALE)).not.toBe(formatRelativeTime(text, now, LOCALE));
  });

  it.each([
    ["a week ago", ago(604_800_000)],
    ["an unreadable text", "soon"],
    ["no text", null],
  ])("%s never reads otherwise", (_name, text) => {
    process.env.TZ = zone;
    expect(relativeTimeChangesIn(text, now)).toBeNull();
  });

  it.each([
    ["", ""],
    ["soon", "soon"],
    [null, ""],
    [undefined, ""],
  ])("gives %j back as %j", (text, expected) => {
    expect(formatRelativeTime(text, now)).toBe(expected);
  });
});

describe("formatters", () => {
  it("are made once per locale and form, however many dates are written, and follow the zone in force", () => {
    const Original = Intl.DateTimeFormat;
    let made = 0;
    Intl.DateTimeFormat = class extends Original {
      constructor(...args: ConstructorParameters<typeof Original>) {
        super(...args);
        made += 1;
      }
    } as typeof Original;
    try {
      process.env.TZ = "Europe/Berlin";
      const days = Array.from({ length: 40 }, (_, i) => `2026-03-${String((i % 28) + 1).padStart(2, "0")}T10:30:00Z`);
      for (const day of days) {
        formatDateTime(day, "de-CH");
        formatDate(day, "de-CH");
        formatRelativeTime(day, Date.parse("2026-06-01T00:00:00Z"), "de-CH");
      }
      expect(made).toBe(2);
      // The kept formatter writes each call's local time: summer time, then another zone.
      expect(formatDateTime("2026-07-01T10:30:00Z", "de-CH")).toBe("01.07.2026, 12:30");
      process.env.TZ = "Asia/Shanghai";
      expect(formatDateTime("2026-07-01T10:30:00Z", "de-CH")).toBe("01.07.2026, 18:30");
      expect(formatDate("2026-07-01T20:30:00Z", "de-CH")).toBe("02.07.2026");
      expect(made).toBe(2);
    } finally {
      Intl.DateTimeFormat = Original;
      process.env.TZ = originalZone;
    }
  });
});
