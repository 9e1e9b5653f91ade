import { describe, expect, it } from "vitest";
import { neighbourAfterDelete } from "../../components/list/paged-list";
import {
  cardTimeLabel,
  conversationDay,
  conversationTitle,
  nextCardCount,
  parseConversationMeta,
  positionBadge,
  splitConversationMessages,
} from "./conversation-rules";

const EMPTY = { title: "", date: "", model: "", messages: "" };

describe("conversation front matter", () => {
  it.each([
    ["no front matter", "# Hello\n\ntext", EMPTY, "# Hello\n\ntext"],
    ["no closing line", "---\ntitle: T\nbody", EMPTY, "---\ntitle: T\nbody"],
    [
      "the four keys, others ignored, the later line winning",
      "---\ntitle: First\nmodel:  claude-x \nsource: cli\ndate: 2026-06-07T10:15:00+08:00\nmessages: 12\ntitle: Second\nempty:   \n---\n\n  Body  \n",
      { title: "Second", date: "2026-06-07T10:15:00+08:00", model: "claude-x", messages: "12" },
      "Body",
    ],
    ["a value holding --- ends the block there", "---\ntitle: a---b\n---\nrest", { ...EMPTY, title: "a" }, "b\n---\nrest"],
    ["a blank value does not count", "---\ntitle:    \nmodel: m\n---\nx", { ...EMPTY, model: "m" }, "x"],
    ["keys of other characters are ignored", "---\nmy-title: x\n title: y\n---\nz", EMPTY, "z"],
  ])("%s", (_, text, meta, body) => {
    expect(parseConversationMeta(text)).toEqual({ meta, body });
  });
});

describe("conversation messages", () => {
  it("splits at User and Assistant headings with their times, keeping the intro", () => {
    const body = "Intro **text**\n\n### User (10:15:00)\nHello\n\n### Assistant\nHi there\n#### User\nnot a heading\n### user\nnor this\n### Assistant (10:16:02)  \n\n### User";
    expect(splitConversationMessages(body)).toEqual({
      intro: "Intro **text**",
      messages: [
        { role: "user", timestamp: "10:15:00", content: "Hello" },
        { role: "assistant", timestamp: "", content: "Hi there\n#### User\nnot a heading\n### user\nnor this" },
        { role: "assistant", timestamp: "10:16:02", content: "" },
        { role: "user", timestamp: "", content: "" },
      ],
    });
  });

  it.each([
    ["no heading", "Just text\n### Users\n", { intro: "Just text\n### Users", messages: [] }],
    ["a heading with trailing words", "### User said\nx", { intro: "### User said\nx", messages: [] }],
    ["a heading not at a line start", "x ### User\ny", { intro: "x ### User\ny", messages: [] }],
  ])("%s is no message", (_, body, expected) => {
    expect(splitConversationMessages(body)).toEqual(expected);
  });

  it.each([
    ["2026-06-07", "10:15:00", "06/07/2026 10:15:00"],
    ["", "10:15:00", "10:15:00"],
    ["2026-06-07", "", ""],
    ["sometime in June", "10:15", "sometime i 10:15"],
  ])("time label of date %j and time %j", (date, time, label) => {
    expect(cardTimeLabel(conversationDay(date, "en-US"), time)).toBe(label);
  });
});

describe("conversation list", () => {
  it.each([
    ["the first of three", 0, 3, 0],
    ["the middle of three", 1, 3, 1],
    ["the last of three", 2, 3, 1],
    ["the only one", 0, 1, null],
    ["one not loaded", -1, 3, null],
  ])("after deleting %s opens %s", (_, index, count, next) => {
    expect(neighbourAfterDelete(index, count)).toBe(next);
  });

  it.each([
    [2, 10, 57, true, "3 / 10 / 57"],
    [-1, 10, 57, true, "10 / 57"],
    [0, 4, 4, false, "1 / 4"],
    [-1, 0, 0, false, "0"],
  ])("badge of position %d among %d of %s", (index, loaded, total, more, text) => {
    expect(positionBadge(index, loaded, total, more)).toBe(text);
  });

  it("titles a row by its front matter, else by its file name", () => {
    expect(conversationTitle({ ...EMPTY, title: "Fix it" }, "a.md")).toBe("Fix it");
    expect(conversationTitle(EMPTY, "2026-06-01-chat.md")).toBe("2026-06-01-chat");
    expect(conversationTitle(undefined, "x.md.md")).toBe("x.md");
  });
});

describe("card steps", () => {
  const of = (...sizes: number[]) => sizes.map((n) => ({ role: "user" as const, timestamp: "", content: "x".repeat(n) }));
  it.each([
    ["short messages fill a window", of(...Array(40).fill(10)), 0, undefined, 30],
    ["a step ends before the text passes 4,000 characters", of(1500, 1500, 1500, 1500), 0, undefined, 2],
    ["one long message is still one step", of(9000, 10), 0, undefined, 1],
    ["from the middle, up to the goal", of(...Array(40).fill(10)), 30, 35, 35],
    ["none past the end", of(10, 10), 2, undefined, 2],
    ["an empty message counts", of(0, 0, 0), 0, undefined, 3],
  ])("%s", (_name, messages, from, limit, count) => {
    expect(nextCardCount(messages, from, limit)).toBe(count);
  });
});
