import { describe, expect, it } from "vitest";
import { editorTransitions as t, IDLE_EDITOR, isEditorDirty, type EditorStateValue } from "./editor-state";

const editing = (startContent: string, editContent: string, splitPreview = false): EditorStateValue => ({
  editing: true,
  editContent,
  splitPreview,
  startContent,
});

describe("editor transitions", () => {
  it.each<[string, EditorStateValue, EditorStateValue]>([
    ["start takes the text", t.start("abc"), editing("abc", "abc")],
    ["start with the split preview", t.start("abc", true), editing("abc", "abc", true)],
    ["change keeps where the edit started", t.change(t.start("a"), "ab"), editing("a", "ab")],
    ["finish keeps the text", t.finish(editing("a", "ab", true), undefined, false), { ...IDLE_EDITOR, editContent: "ab", startContent: "ab" }],
    ["finish clears the text", t.finish(editing("a", "ab"), undefined, true), IDLE_EDITOR],
    ["finish takes a given text", t.finish(editing("a", "ab"), "saved", true), { ...IDLE_EDITOR, editContent: "saved", startContent: "saved" }],
    ["reset", t.reset("x"), { ...IDLE_EDITOR, editContent: "x", startContent: "x" }],
    ["toggle while not editing starts with the split on", t.toggleSplitPreview(IDLE_EDITOR, "src"), editing("src", "src", true)],
    ["a save goes on from the stored text", t.saved(editing("a", "b", true), "b", "b+stamp"), editing("b+stamp", "b+stamp", true)],
    ["text typed since the save stays", t.saved(editing("a", "bc"), "b", "b+stamp"), editing("b+stamp", "bc")],
    ["a save after the edit ended changes nothing", t.saved(IDLE_EDITOR, "b", "b+stamp"), IDLE_EDITOR],
    ["toggle while editing flips it", t.toggleSplitPreview(editing("a", "b", true), "src"), editing("a", "b", false)],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toEqual(expected);
  });
});

describe("isEditorDirty", () => {
  it.each<[string, EditorStateValue, boolean]>([
    ["not editing", { ...IDLE_EDITOR, editContent: "x" }, false],
    ["editing, unchanged", editing("a", "a"), false],
    ["editing, changed", editing("a", "ab"), true],
    ["editing, changed back", t.change(t.change(t.start("a"), "ab"), "a"), false],
    ["a whitespace change counts", editing("a", "a "), true],
  ])("%s", (_name, state, dirty) => {
    expect(isEditorDirty(state)).toBe(dirty);
  });
});
