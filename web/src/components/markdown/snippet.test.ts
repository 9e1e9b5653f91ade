import { describe, expect, it } from "vitest";
import { markTerms, queryTerms, snippetText } from "./snippet";

describe("a passage as plain text", () => {
  it.each([
    ["a passage from the start of a clip", "---\ndate: 2026-06-01\nsource: clipboard\nchars: 12\n---\n\ncopied **plan** text", "copied plan text"],
    ["a passage that starts inside the front matter", "...clipboard\nchars: 40\n---\n\nthe **plan** for the week...", "the plan for the week..."],
    ["front matter alone keeps its lines", "---\ntitle: My **plan**\n---", "title: My plan"],
    ["a rule under a paragraph is not front matter", "intro text\n---\nmore", "intro text\nmore"],
    ["headings, quotes, lists and task boxes", "# Title\n> quoted\n- item\n- [x] done\n1. first", "Title\nquoted\nitem\ndone\nfirst"],
    ["links, images, code and emphasis", "see [the docs](https://x.org) ![a chart](c.png) `run()` *now* _soon_ ~~old~~", "see the docs a chart run() now soon old"],
    ["words joined by underscores stay", "snake_case_name and 2*3*4", "snake_case_name and 2*3*4"],
    ["bold around a match", "****plan**** and **bold**", "plan and bold"],
    ["fences, rules and table delimiters go, cells stay", "```ts\n| a | b |\n|---|:-:|\n***\n```", "a  b"],
    ["table rows cut by the index at either end", "...| Ada | Laptops |\n|---|---|\n| Lin | Review |...", "...Ada  Laptops\nLin  Review..."],
    ["tags and empty lines", "<b>raw</b>\n\n\nnext<br>", "raw\nnext"],
    ["line breaks of every kind", "one\r\ntwo\rthree", "one\ntwo\nthree"],
  ])("%s", (_name, passage, text) => {
    expect(snippetText(passage)).toBe(text);
  });
});

describe("a search hit's passage", () => {
  it.each([
    ["a front matter field, the only line the index gives of it", "tags: **quokka**", "tags: quokka"],
    ["a body line that reads like a field, above a rule", "...Status: **done**\n---\nafter", "...Status: done\nafter"],
    ["the line of the match first, the lines after it", "...line 8 has the **quokka**\nline 9", "...line 8 has the quokka\nline 9"],
  ])("%s", (_name, passage, text) => {
    expect(snippetText(passage, { fromIndex: true })).toBe(text);
  });
});

describe("the query's words in a passage", () => {
  it.each([
    ["plain words", "git sync", ["sync", "git"]],
    ["quotes, prefix stars and operators", '"git push" AND sync* OR NOT -x', ["push", "sync", "git", "x"]],
    ["repeated words once", "Plan plan", ["plan"]],
    ["nothing", "  ", []],
  ])("%s", (_name, query, terms) => {
    expect(queryTerms(query)).toEqual(terms);
  });

  it("marks every occurrence in any case, the longest word first, regular expression signs as text", () => {
    expect(markTerms("Plan the planning. (c++)", "plan planning c++")).toEqual([
      { text: "Plan", match: true },
      { text: " the ", match: false },
      { text: "planning", match: true },
      { text: ". (", match: false },
      { text: "c++", match: true },
      { text: ")", match: false },
    ]);
    expect(markTerms("nothing here", "")).toEqual([{ text: "nothing here", match: false }]);
    expect(markTerms("", "x")).toEqual([]);
  });
});
