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

  // What a commit left out, and why: each path with its kind and what to do.
  "Not committed: {} ({})": "未提交：{0}（{1}）",
  "Not committed: {} more files": "未提交：另有 {0} 个文件",
  "written again while it was read; the next sync takes it": "读取时又被写入；下一次同步会提交它",
  "a link to a file outside Penlore's folder": "指向 Penlore 文件夹之外的文件的链接",
  "replace it with a copy of the file to sync it": "用该文件的副本替换它即可同步",
  "a link to a folder outside Penlore's folder": "指向 Penlore 文件夹之外的文件夹的链接",
  "move the folder back to sync it": "把该文件夹移回来即可同步",
  "a Git repository of its own": "一个独立的 Git 仓库",
  "move its .git folder out of Penlore's folder to sync its notes": "把它的 .git 文件夹移出 Penlore 的文件夹即可同步其中的笔记",
  "not a regular file: a named pipe, a socket or a device": "不是普通文件：命名管道、套接字或设备",
  "move it out of Penlore's folder": "把它移出 Penlore 的文件夹",
  "larger than 64 MiB": "大于 64 MiB",
  "keep it outside Penlore's folder": "请把它放在 Penlore 的文件夹之外",
  "more than one hard link": "有不止一个硬链接",
  "replace it with a copy of its own to sync it": "用它自己的一份副本替换它即可同步",
  "not readable by this user (its mode or owner)": "当前用户无法读取（因其权限或所有者）",
  "give this user read access (chmod u+rX) to sync it": "给当前用户读取权限（chmod u+rX）即可同步",
  "a note with conflict markers (<<<<<<<, =======, >>>>>>>) git left in it": "一篇留有 git 冲突标记（<<<<<<<、=======、>>>>>>>）的笔记",
  "resolve each conflict (keep the lines you want, remove the marker lines) to sync it":
    "解决每处冲突（保留想要的行，删除标记行）即可同步",
  "line endings that core.safecrlf keeps git from changing": "换行符因 core.safecrlf 而不能被 git 改动",
  "give it the line endings git keeps, or run `git config core.safecrlf warn`, to sync it":
    "让它使用 git 保留的换行符，或运行 `git config core.safecrlf warn`，即可同步",
  "a name longer than this computer's file system holds": "名称超出这台电脑的文件系统所能容纳的长度",
  "give it a shorter name on a computer that holds it to sync it here": "在能容纳它的电脑上给它改个短一些的名称，即可在这里同步",
  "in a submodule: Git records another repository's commit at that folder, not its notes":
    "位于子模块中：Git 在该文件夹记录的是另一个仓库的提交，而不是其中的笔记",
  "run `git rm --cached` on the folder in Penlore's folder to sync it as a plain folder":
    "在 Penlore 的文件夹中对该文件夹运行 `git rm --cached`，即可把它作为普通文件夹同步",
  "ignored by git here": "在这里被 git 忽略",
  "move it aside to take the version the remote holds at its name": "把它移到别处，即可取得远程仓库中同名的版本",

  // Git's failures, as the sync reads them.
  "Git operation failed": "Git 操作失败",
  "git refuses the data folder: it belongs to another user (\"detected dubious ownership\"). If it is yours to use, add it to git's safe directories as git says (`git config --global --add safe.directory` and its path), then sync again.":
    "git 拒绝使用数据文件夹：它属于另一个用户（“detected dubious ownership”）。如果它确实归你使用，请按 git 所说把它加入 git 的安全目录（`git config --global --add safe.directory` 加上它的路径），然后再同步。",
  "The remote's repository and this one name their objects with different hash algorithms (SHA-256 and SHA-1): git cannot sync the two. Use a remote made with this folder's algorithm (git makes SHA-1 ones unless told otherwise), then sync again.":
    "远程仓库和这个仓库用不同的哈希算法命名对象（SHA-256 与 SHA-1）：git 无法在两者之间同步。请使用以这个文件夹的算法创建的远程仓库（git 默认创建 SHA-1 仓库），然后再同步。",
  "git needs a filter of its configuration for a file here (set as required, as Git LFS sets its own) and cannot run its program on this computer. Install the program (Git LFS: `git lfs install`), or remove the filter from git's configuration (Git LFS: `git config --remove-section filter.lfs` where it is set), then sync again.":
    "git 处理这里的一个文件时需要其配置中的一个过滤器（被设为必需，就像 Git LFS 设置自己的过滤器那样），但在这台电脑上无法运行它的程序。请安装该程序（Git LFS：`git lfs install`），或从 git 的配置中删除这个过滤器（Git LFS：在设置它的地方运行 `git config --remove-section filter.lfs`），然后再同步。",
  "git's core.safecrlf forbids the change of line endings that committing a file would make. Give the file the line endings git keeps (or set `git config core.safecrlf warn`), then sync again.":
    "git 的 core.safecrlf 禁止提交文件时对换行符所做的改动。请让文件使用 git 保留的换行符（或设置 `git config core.safecrlf warn`），然后再同步。",
  "The remote holds more than one reference of the branch's name (a branch and a tag, say), and git cannot tell which to take. Remove or rename the other one on the remote, then sync again.":
    "远程仓库中有不止一个与分支同名的引用（比如一个分支和一个标签），git 无法判断该用哪一个。请在远程仓库上删除或重命名另一个，然后再同步。",
  "git finds an object or a reference damaged, as a power cut or a failing disk can leave it (git's words that follow name which). Every note stays as it is in the folder. `git fsck --full`, run in the data folder (in the remote's repository where git's words begin with \"remote:\"), names every damaged object and reference; repair them until it reports none, then sync again.":
    "git 发现一个对象或引用已损坏，断电或磁盘故障可能造成这种情况（随后 git 的原话指出是哪一个）。每条笔记都原样留在文件夹中。在数据文件夹中运行 `git fsck --full`（如果 git 的原话以 “remote:” 开头，则在远程仓库中运行），它会列出每个损坏的对象和引用；请修复它们，直到它不再报告任何损坏，然后再同步。",
  "The remote's changes could not be taken in here: {}": "无法在这里接收远程仓库的改动：{0}",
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
  "A rebase stopped in {folder}: finish it with `git rebase --continue`, or end it with `git rebase --abort`, which also drops every change written in the folder since the rebase stopped, in any note (copy what you want to keep first), then sync again.":
    "{folder} 中有一个停下的变基（rebase）：用 `git rebase --continue` 完成它；或用 `git rebase --abort` 结束它，但这也会丢掉变基停下后在文件夹中写下的所有改动，不论在哪篇笔记里（请先把想保留的内容复制出来），然后再同步。",
  "A `git am` stopped in {folder}: finish it with `git am --continue` or end it with `git am --abort`, then sync again.":
    "{folder} 中有一个停下的 `git am`：用 `git am --continue` 完成它，或用 `git am --abort` 结束它，然后再同步。",
  "A merge stopped in {folder}: resolve each conflict, mark it with `git add` and finish the merge with `git commit`, or end it with `git merge --abort`, which drops what was written in the notes it stopped on, then sync again.":
    "{folder} 中有一个停下的合并：逐个解决冲突，用 `git add` 标记，再用 `git commit` 完成合并；或用 `git merge --abort` 结束它，但这会丢掉在停下的那些笔记中写下的内容，然后再同步。",
  "A cherry-pick stopped in {folder}: resolve each conflict, mark it with `git add` and finish it with `git cherry-pick --continue`, or end it with `git cherry-pick --abort`, then sync again.":
    "{folder} 中有一个停下的拣选（cherry-pick）：逐个解决冲突，用 `git add` 标记，再用 `git cherry-pick --continue` 完成；或用 `git cherry-pick --abort` 结束它，然后再同步。",
  "A revert stopped in {folder}: resolve each conflict, mark it with `git add` and finish it with `git revert --continue`, or end it with `git revert --abort`, then sync again.":
    "{folder} 中有一个停下的还原（revert）：逐个解决冲突，用 `git add` 标记，再用 `git revert --continue` 完成；或用 `git revert --abort` 结束它，然后再同步。",
  "A bisect is under way in {folder}: end it with `git bisect reset`, then sync again.":
    "{folder} 中正在进行二分查找（bisect）：用 `git bisect reset` 结束它，然后再同步。",
  "Another git process is at work in {folder} (a `git commit` waiting for its editor, say): let it finish, then sync again.":
    "{folder} 中有另一个 git 进程正在工作（比如一个等待编辑器的 `git commit`）：等它结束后再同步。",
  "The index of {folder} (.git/index) is a sparse index, which Penlore cannot read: run `git sparse-checkout reapply --no-sparse-index` there to keep the sparse checkout with a full index, then sync again.":
    "{folder} 的索引（.git/index）是稀疏索引，Penlore 无法读取：请在那里运行 `git sparse-checkout reapply --no-sparse-index`，让稀疏检出改用完整索引，然后再同步。",
  "The index of {folder} (.git/index) is split in two files (`git update-index --split-index`), which Penlore cannot read: run `git update-index --no-split-index` there, then sync again.":
    "{folder} 的索引（.git/index）被拆分成了两个文件（`git update-index --split-index`），Penlore 无法读取：请在那里运行 `git update-index --no-split-index`，然后再同步。",
  "The remote has no branch {branch} any more, and its default branch {now} holds this folder's history (renamed on the remote, say): nothing was pulled or pushed, and nothing changed on either side. To sync with it, choose that branch under Settings → Sync branch, then sync again.":
    "远程仓库已没有分支 {branch}，而它的默认分支 {now} 持有这个文件夹的历史（比如在远程仓库上改了名）：没有拉取或推送任何内容，两边都没有变化。要与它同步，请在“设置 → 同步分支”中选择那个分支，然后再同步。",
  "Not synced: HEAD names no branch (a commit was checked out by hand), so nothing was committed, pulled or pushed, and what was written here stays in the folder. Run `git checkout {branch}` in {folder}, then sync again.":
    "未同步：HEAD 不指向任何分支（有人手动检出了一个提交），所以没有提交、拉取或推送任何内容，这里写下的内容都留在文件夹中。请在 {folder} 中运行 `git checkout {branch}`，然后再同步。",
  "git refuses {folder}: it belongs to another user (\"detected dubious ownership\"). If it is yours to use, run `git config --global --add safe.directory {path}`, then sync again.":
    "git 拒绝使用 {folder}：它属于另一个用户（“detected dubious ownership”）。如果它确实归你使用，请运行 `git config --global --add safe.directory {path}`，然后再同步。",
  "Conflicts git left unresolved stand in {paths} in {folder} (after a `git stash pop`, say): resolve each and mark it with `git add`, then sync again.":
    "{folder} 中的 {paths} 留有 git 未解决的冲突（比如在 `git stash pop` 之后）：逐个解决并用 `git add` 标记，然后再同步。",
  "The repository in {folder} is damaged, as a power cut or a failing disk can leave it: {paths}. Every note stays as it is in the folder. `git fsck --full`, run there, names every damaged object and reference; repair them until it reports none, then sync again.":
    "{folder} 中的仓库已损坏，断电或出故障的磁盘会留下这种情况：{paths}。每条笔记都原样留在文件夹中。在那里运行 `git fsck --full` 会列出每个损坏的对象和引用；逐个修复，直到它不再报告任何损坏，然后再同步。",

  // Refusals and answers of the commands.
  "Penlore not initialized": "Penlore 尚未初始化",
  "{}. Run `penlore init` first.": "{0}。请先运行 `penlore init`。",
  "Not a file": "不是文件",
  "File not found": "找不到文件",
  "File not found: {}": "找不到文件：{0}",
  "File too large: {} bytes (max {} bytes)": "文件过大：{0} 字节（上限 {1} 字节）",
  "File has more than one hard link": "该文件有不止一个硬链接",
  "File lies outside the data directory": "该文件位于数据目录之外",
  "Empty path inside the data directory": "数据目录中的路径为空",
  "Invalid path inside the data directory: {}": "数据目录中的路径无效：{0}",
  "Path must be relative to the data directory: {}": "路径必须相对于数据目录：{0}",
  "Path must not leave the data directory: {}": "路径不能离开数据目录：{0}",
  "Path is reserved for the repository's own files: {}": "该路径留给仓库自己的文件：{0}",
  "No free scratch note number for {}": "{0} 已没有可用的速记编号",
  "Cannot find home directory": "找不到主目录",
  "HOME not set": "未设置 HOME",
  "Note created: {}": "已创建笔记：{0}",
  "Manual saved: {}": "已保存文档：{0}",
  "Note saved": "笔记已保存",
  "Note restored": "笔记已恢复",
  "Note deleted": "笔记已删除",
  "File already exists: {}": "文件已存在：{0}",
  "Clip deleted": "剪贴已删除",
  "No clips selected": "没有选中剪贴",
  "Deleted {} clips": "已删除 {0} 条剪贴",
  "Plan deleted": "计划已删除",
  "Could not read the plan: {}": "无法读取计划：{0}",
  "Could not record the deleted plan: {}": "无法记录已删除的计划：{0}",
  "Attachment is empty": "附件为空",
  "Attachment saved": "附件已保存",
  "Capture failed: {}": "捕获失败：{0}",
  "Desktop notifications are not available": "桌面通知不可用",
  "Printing is not available": "无法打印",
  "Start at login is not available": "无法设置开机启动",
  "Showing files in the file manager is not available": "无法在文件管理器中显示文件",
  "File saved": "文件已保存",
  "File created": "文件已创建",
  "File deleted": "文件已删除",
  "File already exists": "文件已存在",
  "Directory created": "文件夹已创建",
  "Directory already exists": "文件夹已存在",
  "Directory does not exist: {}": "文件夹不存在：{0}",
  "Unsupported file type": "不支持的文件类型",
  "Unable to import file": "无法导入文件",
  "Unable to allocate anonymous file name": "无法分配匿名文件名",
  "Imported to anonymous drafts": "已导入匿名草稿",
  "Failed to read file: {}": "读取文件失败：{0}",
  "Failed to copy file: {}": "复制文件失败：{0}",
  "Failed to create directory: {}": "创建文件夹失败：{0}",
  "Failed to write: {}": "写入失败：{0}",
  "Image saved": "图片已保存",
  "Image is empty": "图片为空",
  "Invalid image data": "图片数据无效",
  "Invalid image dimensions": "图片尺寸无效",
  "Image too large ({}x{}), max {} pixels": "图片过大（{0}x{1}），上限 {2} 像素",
  "Unsupported image source": "不支持的图片来源",
  "Download failed: {}": "下载失败：{0}",
  "Download failed: HTTP {} {}": "下载失败：HTTP {0} {1}",
  "Failed to save PNG: {}": "保存 PNG 失败：{0}",
  "No clipboard": "没有剪贴板",
  "Not a PNG image: {}": "不是 PNG 图片：{0}",

  // Settings.
  "Unsupported language": "不支持的语言",
  "Invalid shortcut {}: {}": "快捷键 {0} 无效：{1}",
  "Shortcut conflict: {} and {}": "快捷键冲突：{0} 与 {1}",
  "Invalid global search shortcut: {}": "全局搜索快捷键无效：{0}",
  "a system-wide shortcut must hold Ctrl, Alt or Super unless its key is F1 to F24": "系统级快捷键必须包含 Ctrl、Alt 或 Super，F1 到 F24 除外",
  "Global shortcuts are not available": "全局快捷键不可用",
  "Invalid proxy URL: {}": "代理地址无效：{0}",
  "Invalid proxy URL: longer than {} bytes": "代理地址无效：超过 {0} 字节",
  "Invalid proxy URL: control characters are not allowed": "代理地址无效：不允许包含控制字符",
  "Invalid proxy URL: the scheme must be http, https, socks4, socks4a, socks5 or socks5h, not {}":
    "代理地址无效：协议必须是 http、https、socks4、socks4a、socks5 或 socks5h，而不是 {0}",
  "Invalid proxy URL: empty host": "代理地址无效：主机为空",

  // The remote and the SSH key.
  "No remote configured": "未配置远程仓库",
  "No SSH public key found": "找不到 SSH 公钥",
  "SSH key already exists: {}": "SSH 密钥已存在：{0}",
  "Generated for Penlore setup": "为 Penlore 配置生成",
  "Configured for host {}": "为主机 {0} 配置",
  "Configured in ~/.ssh/config": "在 ~/.ssh/config 中配置",
  "Found in ~/.ssh/{}": "在 ~/.ssh/{0} 中找到",
  "Remote URL too long: {} bytes (max {} bytes).": "远程仓库地址过长：{0} 字节（上限 {1} 字节）。",
  "Unsupported remote URL \"{}\": Penlore syncs over SSH, HTTPS, git:// and file:// addresses and local paths only.":
    "不支持的远程仓库地址“{0}”：Penlore 只通过 SSH、HTTPS、git:// 和 file:// 地址以及本地路径同步。",
  "Not a Git remote URL: \"{}\". Use user@host:path, ssh://host/path, https://host/path, file:///path or an absolute local path.":
    "不是 Git 远程仓库地址：“{0}”。请使用 user@host:path、ssh://host/path、https://host/path、file:///path 或本地绝对路径。",
  "Sync OK": "同步正常",
  "Write failed: {}": "写入失败：{0}",
  "Cleanup push failed: {}": "清理推送失败：{0}",
  "remote check failed: {}": "远程仓库检查失败：{0}",
  "Pushed to empty remote": "已推送到空的远程仓库",
  "fetch failed: {}": "获取失败：{0}",
  "Fetch failed (SSH key may not be configured yet): {}": "获取失败（SSH 密钥可能尚未配置）：{0}",
  "rebase failed: {}": "变基失败：{0}",
  "Merged remote history, but push failed: {}": "已合并远程历史，但推送失败：{0}",
  "Synced with remote": "已与远程仓库同步",

  // The assistants' files.
  "Failed to read settings.json: {}": "读取 settings.json 失败：{0}",
  "Failed to parse settings.json: {}": "解析 settings.json 失败：{0}",
  "Failed to read .claude.json: {}": "读取 .claude.json 失败：{0}",
  "Failed to parse .claude.json: {}": "解析 .claude.json 失败：{0}",
  "Failed to read cursor mcp.json: {}": "读取 Cursor 的 mcp.json 失败：{0}",
  "Failed to parse cursor mcp.json: {}": "解析 Cursor 的 mcp.json 失败：{0}",
  "Cannot update {}: its top-level value is not an object": "无法更新 {0}：它的顶层值不是对象",
  "Cannot update {}: \"{}\" is not {}": "无法更新 {0}：“{1}”不是{2}",
  "an object": "对象",
  "an array": "数组",
  "Cannot install the post-edit hook: the data directory path contains {}, which the hook's file match would misread":
    "无法安装编辑后钩子：数据目录路径中包含 {0}，钩子的文件匹配会读错它",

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
