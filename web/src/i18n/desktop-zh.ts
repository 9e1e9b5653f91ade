// The desktop side's texts in Simplified Chinese, each under its English
// exactly as the desktop marks it with window_text("…")
// (core/src/utils/window_text.h); desktop-texts.ts reads a text the window
// is sent against them. A placeholder keeps its name ({folder}); a "{}"
// counts by its place among the placeholders, so the Chinese may write
// {0}, {1} in its own order. A test fails for a marked text missing here,
// and for one here that the desktop no longer writes.

export const desktopZh: Readonly<Record<string, string>> = {
  // Texts joined: an answer and what a sync kept, or what it left out.
  "{}; {}": "{0}；{1}",
  "{}. {}": "{0}。{1}",

  // A sync's answers.
  "Synced to Git": "已同步到 Git",
  "Synced": "已同步",
  "Saved locally": "已保存在本机",
  "Pushed": "已推送",
  "Committed": "已提交",
  "Pulled latest": "已拉取最新内容",
  "No changes": "没有变化",
  "Push failed: {}": "推送失败：{0}",
  "Push failed: {} commits unpushed": "推送失败：{0} 个提交未推送",
  "Pull failed: {} commits behind": "拉取失败：落后 {0} 个提交",
  "Sync conflict: {} ahead, {} behind \u2014 manual resolution needed": "同步冲突：领先 {0} 个提交，落后 {1} 个提交——需要手动解决",

  // Git's failures, as the sync reads them.
  "Git operation failed": "Git 操作失败",
  "Remote history changed before push. Run sync again to fetch and merge the latest remote history.":
    "推送前远程仓库的历史已经变化。请再同步一次，以拉取并合并远程仓库的最新历史。",
  "Network connection failed. Check the network connection or proxy settings.": "网络连接失败。请检查网络连接或代理设置。",
  "Git refuses or does not know the transport of this remote URL. Use an SSH (user@host:path or ssh://), HTTPS or file:// address, or a local path.":
    "Git 拒绝或不认识这个远程仓库地址的传输方式。请使用 SSH（user@host:path 或 ssh://）、HTTPS 或 file:// 地址，或本地路径。",
  "SSH host key verification failed: the server's key is not the one this computer knows for it. If the server's key really changed, remove its old entry from ~/.ssh/known_hosts and sync again.":
    "SSH 主机密钥验证失败：服务器的密钥不是这台电脑记住的那一个。如果服务器的密钥确实已更换，请从 ~/.ssh/known_hosts 中删除它的旧条目，然后再同步。",
  "The remote is not a Git repository. Check the repository path in the remote URL; a folder used as a remote must hold a bare repository (git init --bare).":
    "远程地址不是 Git 仓库。请检查远程仓库地址中的仓库路径；用作远程仓库的文件夹必须是一个裸仓库（git init --bare）。",
  "SSH authentication failed. Check that the selected public key is added to the Git host and that the private key does not require a passphrase; for background sync, generate a dedicated Penlore SSH key.":
    "SSH 认证失败。请确认所选公钥已添加到 Git 托管平台，且私钥不需要口令；后台同步请生成一个 Penlore 专用 SSH 密钥。",
  "Authentication failed. Check that the access token is valid and has read/write access to this repository.":
    "认证失败。请确认访问令牌有效，并且对这个仓库有读写权限。",
  "Push was rejected by the remote. Check repository write permission and branch protection rules.":
    "远程仓库拒绝了推送。请检查仓库的写入权限和分支保护规则。",
  "TLS certificate verification failed. Check the network, proxy, or certificate configuration.":
    "TLS 证书验证失败。请检查网络、代理或证书配置。",

  // A state git or a person left the data folder's repository in.
  "{} Nothing was committed, pulled or pushed, and what was written here stays in the folder.":
    "{0}没有提交、拉取或推送任何内容，这里写下的内容都留在文件夹中。",
  "A rebase stopped in {folder}: finish it with `git rebase --continue` or end it with `git rebase --abort`, then sync again.":
    "{folder} 中有一个停下的变基（rebase）：用 `git rebase --continue` 完成它，或用 `git rebase --abort` 结束它，然后再同步。",
  "A `git am` stopped in {folder}: finish it with `git am --continue` or end it with `git am --abort`, then sync again.":
    "{folder} 中有一个停下的 `git am`：用 `git am --continue` 完成它，或用 `git am --abort` 结束它，然后再同步。",
  "A merge stopped in {folder}: resolve each conflict, mark it with `git add` and finish the merge with `git commit`, or end it with `git merge --abort`, then sync again.":
    "{folder} 中有一个停下的合并：逐个解决冲突，用 `git add` 标记，再用 `git commit` 完成合并；或用 `git merge --abort` 结束它，然后再同步。",
  "A cherry-pick stopped in {folder}: resolve each conflict, mark it with `git add` and finish it with `git cherry-pick --continue`, or end it with `git cherry-pick --abort`, then sync again.":
    "{folder} 中有一个停下的拣选（cherry-pick）：逐个解决冲突，用 `git add` 标记，再用 `git cherry-pick --continue` 完成；或用 `git cherry-pick --abort` 结束它，然后再同步。",
  "A revert stopped in {folder}: resolve each conflict, mark it with `git add` and finish it with `git revert --continue`, or end it with `git revert --abort`, then sync again.":
    "{folder} 中有一个停下的还原（revert）：逐个解决冲突，用 `git add` 标记，再用 `git revert --continue` 完成；或用 `git revert --abort` 结束它，然后再同步。",
  "A bisect is under way in {folder}: end it with `git bisect reset`, then sync again.":
    "{folder} 中正在进行二分查找（bisect）：用 `git bisect reset` 结束它，然后再同步。",
  "Another git process seems to be running in {folder} (it holds .git/index.lock; an editor opened by `git commit`, say): let it finish, then sync again.":
    "{folder} 中似乎有另一个 git 进程在运行（它持有 .git/index.lock，比如 `git commit` 打开的编辑器）：等它结束后再同步。",
  "Not synced: HEAD names no branch (a commit was checked out by hand), so nothing was committed, pulled or pushed, and what was written here stays in the folder. Run `git checkout {branch}` in {folder}, then sync again.":
    "未同步：HEAD 不指向任何分支（有人手动检出了一个提交），所以没有提交、拉取或推送任何内容，这里写下的内容都留在文件夹中。请在 {folder} 中运行 `git checkout {branch}`，然后再同步。",
  "Conflicts git left unresolved stand in {paths} in {folder} (after a `git stash pop`, say): resolve each and mark it with `git add`, then sync again.":
    "{folder} 中的 {paths} 留有 git 未解决的冲突（比如在 `git stash pop` 之后）：逐个解决并用 `git add` 标记，然后再同步。",
  "The repository in {folder} is damaged, as a power cut or a failing disk can leave it: {paths}. Every note stays as it is in the folder. `git fsck --full`, run there, names every damaged object and reference; repair them until it reports none, then sync again.":
    "{folder} 中的仓库已损坏，断电或出故障的磁盘会留下这种情况：{paths}。每条笔记都原样留在文件夹中。在那里运行 `git fsck --full` 会列出每个损坏的对象和引用；逐个修复，直到它不再报告任何损坏，然后再同步。",

  // The setup's steps on the wizard's last page.
  "Git repository initialized": "Git 仓库已初始化",
  "Git init failed: {}": "Git 仓库初始化失败：{0}",
  "SSH key selected": "已选择 SSH 密钥",
  "SSH key selection required": "需要选择 SSH 密钥",
  "SSH key error: {}": "SSH 密钥出错：{0}",
  "SSH key error: the key path is not absolute": "SSH 密钥出错：密钥路径不是绝对路径",
  "SSH key error: the key is not a regular file": "SSH 密钥出错：密钥不是普通文件",
  "SSH private key requires a passphrase; generate a dedicated Penlore key for background sync":
    "该 SSH 私钥需要口令；请为后台同步生成一个 Penlore 专用密钥",
  "Configuration saved": "配置已保存",
  "Config save failed: {}": "配置保存失败：{0}",
  "Remote configured": "远程仓库已配置",
  "Directory structure created": "目录结构已创建",
  "Failed: {}: {}": "失败：{0}：{1}",
  "Claude Code integration enabled": "Claude Code 集成已启用",
  "Claude setup failed: {}": "Claude 配置失败：{0}",
  "Cursor integration enabled": "Cursor 集成已启用",
  "Cursor setup failed: {}": "Cursor 配置失败：{0}",
  "Codex capture enabled": "Codex 捕获已启用",
  "CLAUDE.md injection failed: {}": "写入 CLAUDE.md 失败：{0}",
  "Settings hook failed: {}": "设置钩子失败：{0}",
  "MCP registration failed: {}": "MCP 注册失败：{0}",
  "Session-log skill failed: {}": "写入会话记录技能失败：{0}",
  "Cursor rules failed: {}": "写入 Cursor 规则失败：{0}",
  "Cursor MCP failed: {}": "Cursor MCP 注册失败：{0}",
  "Initial commit created": "初始提交已创建",
  "Commit failed: {}": "提交失败：{0}",
  "Branch tracking configured": "分支跟踪已配置",
};
