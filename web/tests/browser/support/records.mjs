// Answers of the desktop side that many page tests start from.

/** `get_status` of a set-up repository without a remote. */
export const REPOSITORY_STATUS = {
  initialized: true,
  sync_dir: "/home/u/.penlore",
  git_remote: "",
  git_branch: "main",
  unpushed: 0,
  behind: 0,
  last_commit_id: "abc1234",
  last_commit_msg: "init: penlore",
  last_commit_time: "2026-06-01T10:00:00+00:00",
  checked_at: "2026-06-01T10:00:00+00:00",
  remote_synced: false,
};

/** `get_settings` with every default. */
export const DEFAULT_SETTINGS = {
  autostart: false,
  clipboard_autostart: false,
  control_copy_paste: false,
  proxy_mode: "system",
  proxy_url: "",
  shortcuts: {
    global_search: "CmdOrCtrl+Shift+G",
    app_search: "CmdOrCtrl+K",
    quick_note: "CmdOrCtrl+N",
    find_in_document: "CmdOrCtrl+F",
    edit_selected: "CmdOrCtrl+E",
    delete_selected: "CmdOrCtrl+Delete",
  },
  import_file_size_limit_kb: 2048,
};
