// The editing state of one detail pane, as plain transitions. The hook
// `useEditorState` drives these and adds focusing and the dirty registry.

export interface EditorStateValue {
  editing: boolean;
  editContent: string;
  splitPreview: boolean;
  /** The text the current edit started from. */
  startContent: string;
}

export const IDLE_EDITOR: EditorStateValue = { editing: false, editContent: "", splitPreview: false, startContent: "" };

export const editorTransitions = {
  /** `startContent` differs from `content` for an edit taken up again (it is then unsaved at once). */
  start(content: string, splitPreview = false, startContent = content): EditorStateValue {
    return { editing: true, editContent: content, splitPreview, startContent };
  },

  change(state: EditorStateValue, content: string): EditorStateValue {
    return { ...state, editContent: content };
  },

  /** Cancel and complete: the edit ends; the text becomes `content`, else empty when `clear`, else stays. */
  finish(state: EditorStateValue, content: string | undefined, clear: boolean): EditorStateValue {
    const editContent = content ?? (clear ? "" : state.editContent);
    return { editing: false, editContent, splitPreview: false, startContent: editContent };
  },

  /**
   * A save wrote `written` and the file now holds `stored` (the desktop side
   * stamps the front matter). An edit that goes on starts from `stored`; its
   * text becomes `stored` too unless the user typed since the save.
   */
  saved(state: EditorStateValue, written: string, stored: string): EditorStateValue {
    if (!state.editing) return state;
    return { ...state, startContent: stored, editContent: state.editContent === written ? stored : state.editContent };
  },

  reset(content = ""): EditorStateValue {
    return { editing: false, editContent: content, splitPreview: false, startContent: content };
  },

  /** Not editing: start with the split preview on. Editing: flip it. */
  toggleSplitPreview(state: EditorStateValue, content: string): EditorStateValue {
    return state.editing ? { ...state, splitPreview: !state.splitPreview } : editorTransitions.start(content, true);
  },
};

/** An editor is dirty while it edits a text that differs from the one the edit started from. */
export function isEditorDirty(state: EditorStateValue): boolean {
  return state.editing && state.editContent !== state.startContent;
}
