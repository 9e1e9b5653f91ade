// The fixed texts that the integration writers place into the assistants'
// files. Each text is kept here once, exactly as written to disk (apart from
// the data directory placeholder), so that a wording change is one edit.
// They are raw literals: nothing in them is a C++ escape.
#include "inject/texts.h"

namespace penlore::inject_texts {

// Copies `text` in one pass, putting `sync_dir` in the place of each placeholder. For a text made
// of `x`, a placeholder and `/y`, with the directory `/d`, the first round appends `x` and `/d`,
// and the final append adds `/y`, giving `x/d/y`. The directory goes in as it is, with no quoting,
// which suits the Markdown texts. The shell command needs quoting and is filled by
// build_post_tool_hook_command instead.
std::string fill_sync_dir(std::string_view text, std::string_view sync_dir) {
  std::string out;
  // Enough room for texts with up to two placeholders, such as the CLAUDE.md block (one) and the
  // session-log skill (two). The Cursor rule bodies hold more, and there the string may grow
  // again; the figure affects speed, not the result.
  out.reserve(text.size() + 2 * sync_dir.size());
  size_t from = 0;
  // The search runs over `text`, not over `out`, so a directory name that happens to contain the
  // placeholder is not expanded again. Each round moves `from` past the match, which is what
  // brings the loop to an end.
  for (size_t at = text.find(kSyncDirPlaceholder); at != std::string_view::npos;
       at = text.find(kSyncDirPlaceholder, from)) {
    out.append(text, from, at - from);
    out.append(sync_dir);
    from = at + kSyncDirPlaceholder.size();
  }
  // Adds what follows the last placeholder, or the whole text when there was none. When the text
  // ends with a placeholder, `from` equals its size, which append accepts and treats as nothing to
  // add.
  out.append(text, from);
  return out;
}

// Opens with the start marker and closes with the end marker, without a line break after it,
// because the block is appended to CLAUDE.md exactly as it stands. Both markers must match the
// constants in marked_block.h: with a different spelling, remove_marked_block would not find the
// old block and each install would add another. Neither marker may appear inside the text, since
// the cut stops at the first end marker. Braces such as `{title}` are for the assistant to fill
// in; the text does not pass through fmt, so they are not doubled.
const std::string_view kClaudeMdBlockEn = R"TEXT(<!-- [penlore:start] -->
## Penlore

Conversations are auto-captured by Penlore (via `penlore capture`). No manual saving needed.

When your answer contains **long-form, self-contained, reusable content**, you MUST convert it into a Markdown document and save it to Penlore instead of leaving it only in chat. Typical cases: research reports, analysis reports, technical proposals, architecture docs, tutorials, long-form summaries, or whenever the user explicitly asks for a document/report.

Save location: `[[SYNC_DIR]]/notes/manual/{title}.md`

Core rule: **long-form content should be saved as Markdown; simple Q&A should not.**

When saving through the Penlore CLI/MCP manual tool, pass `title` separately and put only body text in `content`; do not include YAML frontmatter or start `content` with the same `# {document title}`, because Penlore generates those outer structures automatically.

Trigger:
- Research / analysis with a substantial conclusion
- A long proposal, design note, tutorial, postmortem, or report-like answer
- The user asks to write a document / report / analysis / proposal

Do not trigger:
- Regular Q&A
- Brief confirmations
- Fragmented discussion during code edits / debugging

Complete format when writing a `.md` file directly:

```markdown
---
title: {document title}
date: {YYYY-MM-DDTHH:MM:SS±HH:MM}
tags: {comma-separated tags}
---

{document body}
```

Rules: title max 60 chars, save silently, overwrite same-name files; `date` must be full ISO 8601 with timezone offset, e.g. `2026-05-24T20:33:22+08:00`. Before saving, run `date +"%Y-%m-%dT%H:%M:%S%z"` if needed and normalize the offset to `±HH:MM`; do not write date-only `YYYY-MM-DD`. Capture the full substance in the document instead of only referencing the chat; after saving, continue following Penlore sync rules. Do not trigger for regular Q&A, code edits, or debugging.
<!-- [penlore:end] -->)TEXT";

// The Chinese counterpart, chosen by build_claude_md_block. It carries the same two markers as the
// English block, so installing in the other language replaces the old block rather than adding a
// second one. Nothing ties the two wordings together in code: a changed rule has to be carried
// over by hand. Some limits differ on purpose of the wording, such as a title of at most 30
// characters here against 60 in English. The save path below the data directory must stay
// `notes/manual/` in both.
const std::string_view kClaudeMdBlockZh = R"TEXT(<!-- [penlore:start] -->
## Penlore

对话会由 Penlore 自动捕获（通过 `penlore capture`），无需手动保存。

当你输出**大段、可独立阅读、对后续有复用价值**的内容时，必须将其转存为 Markdown 文档并保存到 Penlore，而不是只留在聊天里。典型场景包括：调研报告、分析报告、技术方案、架构设计、教程指南、总结性长文，或用户明确要求写文档/报告。

保存位置：`[[SYNC_DIR]]/notes/manual/{标题}.md`

这条规则的核心是：**大段内容要落盘，简单问答不要落盘。**

若通过 Penlore CLI/MCP 的 manual 工具保存，`title` 单独传入，`content` 只写正文；不要在 `content` 中包含 YAML frontmatter，也不要以同名 `# {文档标题}` 开头，Penlore 会自动生成这些外层结构。

触发：
- 调研 / 竞品 / 技术分析形成了成篇结论
- 输出了较长的方案、设计、教程、复盘、分析
- 用户要求“写文档 / 报告 / 分析 / 方案”

不触发：
- 普通问答
- 简短确认
- 纯代码修改 / 调试过程中的零碎交流

直接写入 `.md` 文件时的完整格式示例：

```markdown
---
title: {文档标题}
date: {YYYY-MM-DDTHH:MM:SS±HH:MM}
tags: {逗号分隔的标签}
---

{文档正文}
```

规则：标题不超过 30 字，静默保存，同名文件覆盖；`date` 必须是带时区偏移的 ISO 8601 完整时间，例如 `2026-05-24T20:33:22+08:00`，保存前可执行 `date +"%Y-%m-%dT%H:%M:%S%z"` 并把偏移格式规范为 `±HH:MM`，不要只写 `YYYY-MM-DD`；正文尽量完整，不要只在对话里说“见上文”；保存后应继续按 Penlore 规则同步。普通问答、代码修改、调试不触发。
<!-- [penlore:end] -->)TEXT";

// Takes the edited file's path from the JSON on standard input; if that fails, FILE is empty, the
// directory test does not match and just the capture at the end runs. For a file in the data
// directory, `penlore sync` goes first, and the git commands run when the tool is absent or its
// sync fails. `git add -A` stages the whole directory, and nothing is committed when nothing is
// staged. The python code sits inside shell double quotes, so it uses single quotes, and its line
// breaks and indentation are syntax. The text contains `)"`, which would end a raw literal without
// the TEXT delimiter.
const std::string_view kPostToolHookCommand = R"TEXT(FILE=$(cat /dev/stdin | python3 -c "import sys,json; d=json.load(sys.stdin); print(d.get('tool_input',{}).get('file_path',''))" 2>/dev/null); SYNC_DIR="[[SYNC_DIR]]"; if echo "$FILE" | grep -q "^$SYNC_DIR/"; then cd "$SYNC_DIR" && CONF=$(python3 -c "
import sys
try:
    import tomllib as t
except ImportError:
    try:
        import tomli as t
    except ImportError:
        import toml as t
with open('[[SYNC_DIR]]/.metadata/config.toml','rb') as f:
    c=t.load(f);g=c.get('git',{})
    print(g.get('branch','main'));print(g.get('remote',''))
" 2>/dev/null || echo -e "main\n"); BRANCH=$(echo "$CONF" | head -1); REMOTE=$(echo "$CONF" | tail -1); command -v penlore >/dev/null 2>&1 && penlore sync >/dev/null 2>&1 || (git add -A && (git diff --cached --quiet || git commit -m "auto: save $(basename "$FILE")") && if [ -n "$REMOTE" ]; then git push origin "$BRANCH" 2>/dev/null; fi); fi; (penlore capture --quiet 2>/dev/null &))TEXT";

// Must begin with `---` directly after the opening parenthesis: a line break there would be part
// of the raw literal and push the front matter off the first line of SKILL.md. The `name` has the
// same spelling as kSessionLogSkillFolder, so change them together. The directory appears twice,
// in the path pattern and under the last heading. With `/home/u/.penlore`, a note of 24 May 2026
// goes to `/home/u/.penlore/conversations/2026-05/05-24-{title-summary}.md`. There are no block
// markers because the file is written whole, and build_session_log_skill adds the final line
// break.
const std::string_view kSessionLogSkillEn = R"TEXT(---
name: penlore-session-log
description: Save substantive Q&A summaries as Penlore conversation Markdown under conversations/{YYYY-MM}/ using a fuller structure: question, summary, key takeaways, and touched files. Not the open project repo.
---

# Penlore session log (same path as conversations)

## When to write

Write after a **substantive** turn such as analysis, planning, implementation notes, debugging, review, or decision-making.

Skip:

- trivial confirmations
- pure tool execution with no meaningful discussion

Append follow-ups to the same file for one thread instead of creating a new file every turn.

## Path (same as official Penlore)

`[[SYNC_DIR]]/conversations/{YYYY-MM}/{MM-DD}-{title-summary}.md`

- Use the user’s local date; create the month folder if needed
- Title slug: concise; sanitize filename characters

## Content template (preferred)

```markdown
---
title: {title}
date: {ISO8601 with offset}
model: {model, optional}
messages: {message count, optional}
---

# {title}

> **Question**: {user's original ask}

---

## Summary

{Structured summary: what was decided, why, what changed, risks/limits, and next steps if relevant.}

## Key Takeaways

- {takeaway 1}
- {takeaway 2}

## Files Touched

- `{path/to/file1}`
- `{path/to/file2}`

## Raw Conversation (optional)

### User (HH:MM:SS)
{user message}

### Assistant (HH:MM:SS)
{assistant reply}
```

Notes:

- Omit `Files Touched` if no files were discussed or modified
- For follow-up turns in the same thread, prefer appending `## Follow-up: {short title}`
- Keep `### User` / `### Assistant` if you want compatibility with existing conversation viewers

## Rules

1. Save silently
2. Write last; use **absolute** paths
3. Append same-topic follow-ups; create a new file only for clearly different topics
4. Keep files concise (roughly under 300 lines); prioritize conclusions over exhaustive transcript dumps
5. Match the user’s language unless they explicitly asked for another language
6. Call `penlore_sync` after write if Penlore MCP is enabled
7. Do **not** use extra folders like `Doc/` or `会话记录/` — only `conversations/{YYYY-MM}/`

## Sync root

`[[SYNC_DIR]]`)TEXT";

// Keeps the same front-matter `name` as the English text, so switching the language changes the
// wording of one skill and does not introduce a second. The headings `### User` and `###
// Assistant` stay in English, as the text itself ties them to existing conversation viewers. The
// path pattern must agree with the one in the Cursor rule bodies, or an assistant following both
// would file one conversation in two places. This version also asks for the write to come after
// the other tool calls.
const std::string_view kSessionLogSkillZh = R"TEXT(---
name: penlore-session-log
description: 将有实质内容的问答摘要保存为 Penlore 同步目录下的对话 Markdown，路径规则与自动保存会话完全一致（conversations/年-月/）。使用“提问 / 回答摘要 / 关键结论 / 涉及文件”的完整结构，不要写到当前项目仓库。完成分析、方案、实现、评审或讨论类回复后主动执行；简短确认可跳过。
---

# Penlore 会话摘要（与对话同目录规则）

## 何时写入

在完成**有实质内容**的助手回复后写入。重点场景包括：

- 分析、方案设计、实现说明、代码评审、问题排查、决策讨论
- 用户明确要“总结”“列计划”“给结论”“给清单”

可跳过：

- 纯确认（如“好”“OK”）
- 只执行工具、没有实质讨论

同一话题的追问**追加**到已有文件，不要每轮都拆新文件。

## 保存路径（与 Penlore 官方一致）

**必须**使用与 `CLAUDE.md` / Cursor 全局规则相同的格式（不要用项目工作区里的路径）：

`[[SYNC_DIR]]/conversations/{YYYY-MM}/{MM-DD}-{主题摘要}.md`

- `YYYY-MM`、`MM-DD`：以用户本地日期为准（保存前可用终端 `date` 确认）
- 主题摘要：中文约 20 字以内，文件名中非法字符改为 `_`
- 若该月目录不存在则创建

## 文件内容结构（优先使用这个更完整的摘要模板）

```markdown
---
title: {标题}
date: {ISO8601 带时区偏移}
model: {模型名，可选}
messages: {消息轮次数，可选}
---

# {标题}

> **提问**：{用户原话}

---

## 回答摘要

{结构化总结本轮回答，覆盖：做了什么判断、为什么这样做、采取了什么方案、有哪些风险/限制、接下来怎么推进。}

## 关键结论

- {最重要结论 1}
- {最重要结论 2}

## 涉及文件

- `{文件路径1}`
- `{文件路径2}`

## 原始对话（可选）

### User (HH:MM:SS)
{用户消息}

### Assistant (HH:MM:SS)
{助手回复}
```

说明：

- `涉及文件` 如无可省略，但有代码/配置/文档改动时应尽量列出
- 若需要兼容现有对话查看器，可保留 `### User` / `### Assistant` 原始对话段落
- 如果是同一主题的后续追问，优先在同一文件下追加 `## 追加问答：{小标题}`

## 规则

1. 静默保存，不要声明「我要保存会话记录」
2. 在回复末尾、其它工具调用完成之后执行 Write；使用**绝对路径**
3. 同一主题追加，明显不同主题再新建；相关追问可合并成一个文件
4. 文件应控制在约 300 行内，避免机械转录整段上下文；优先保留结论、决策、风险、文件路径
5. 默认使用用户当前语言；用户明确要求英文时可用英文
6. 若已启用 Penlore MCP，写入后调用 `penlore_sync`
7. **禁止**使用 `Doc/`、`会话记录/` 等额外目录；只在 `conversations/{YYYY-MM}/` 下创建文件

## 同步根目录

`[[SYNC_DIR]]`)TEXT";

// Kept apart from the body because the front matter must open the file, ahead of the start marker.
// build_cursor_rule passes the body through fill_sync_dir but not this header, so a placeholder
// added here would reach the disk unfilled; that is why `~/.penlore` is plain text, whatever
// directory is in use. `alwaysApply: true` makes Cursor apply the rule to every chat without a
// file pattern. A line break at the end would change nothing, as append_marked_block trims it.
const std::string_view kCursorRuleHeaderEn = R"TEXT(---
description: Penlore — sync conversations & notes to Git (~/.penlore), always apply
alwaysApply: true

---)TEXT";

// Translates the description alone. The keys `description` and `alwaysApply` are read by Cursor
// and must keep their spelling in each language.
const std::string_view kCursorRuleHeaderZh = R"TEXT(---
description: Penlore — 将对话与笔记同步到 Git（~/.penlore），全局生效
alwaysApply: true
---)TEXT";

// Gives the assistant two separate duties: each answered question goes under `conversations/`, and
// long, self-contained texts also go under `notes/manual/`. The directory appears five times, so a
// path change in the wording has to be made in several places. The Chinese trigger words are
// intended here too, since a user may type them in an English setup; the source must therefore be
// compiled as UTF-8. The markers are part of the text, but the rule file is rewritten whole, so
// write_cursor_rule does not search for an older block.
const std::string_view kCursorRuleBodyEn = R"TEXT(<!-- [penlore:start] -->
## Penlore - Auto Conversation Sync

**Important**: After answering each user question, you MUST save the conversation as a Markdown file under the Penlore sync directory. Do not skip this.

**When to save**:
- After each completed answer, save immediately
- If multiple Q&A rounds in one chat, save the full thread after the last round
- When the user says "save", "save conversation", "/save", or "保存会话", save immediately

**Save location**: `[[SYNC_DIR]]/conversations/{YYYY-MM}/{MM-DD}-{title-summary}.md`

**File format**:
```markdown
---
title: {conversation title}
date: {YYYY-MM-DDTHH:MM:SS±HH:MM}
model: {model name}
messages: {message count}
---

# {conversation title}

> **Question**: {core user ask, preferably verbatim}

---

## Summary
{Structured summary: what was decided, why, risks/limits, and next steps if relevant}

## Key Takeaways
- {takeaway 1}
- {takeaway 2}

## Files Touched
- `{path/to/file1}`
- `{path/to/file2}`

## Raw Conversation

### User (HH:MM:SS)
{user message}

### Assistant (HH:MM:SS)
{assistant reply}
```

**Rules**:
- Append follow-ups to the existing file for the same conversation; new topic → new file
- Save silently (do not announce that you saved)
- Title from content, max ~60 characters (English) / concise Chinese
- Preserve code fences and language tags; redact secrets as `***`
- For substantive analysis / planning / implementation / review threads, prefer filling `Question / Summary / Key Takeaways / Files Touched`
- `Files Touched` may be omitted if empty; use `## Follow-up: {short title}` for same-topic additions
- Avoid exhaustive transcript dumps when the summary already captures the value; keep the file roughly under 300 lines
- **Time**: `date` must be ISO 8601 **with offset** (e.g. `2026-04-01T18:30:00+02:00`). Before saving, run `date +"%Y-%m-%dT%H:%M:%S%z"` and normalize the offset to `±HH:MM`. Do not use bare `YYYY-MM-DD HH:MM:SS` (causes systematic offset bugs). Heading times must match the same local day/timezone intent as frontmatter.

**Git sync**: If Penlore MCP is enabled in Cursor, call `penlore_sync` after writing files under `[[SYNC_DIR]]/`.

## Penlore - Standalone documents

Save reference-worthy standalone docs (reports, designs, tutorials) to `[[SYNC_DIR]]/notes/manual/{title}.md`. Do not use this for ordinary Q&A or tiny edits.

Core rule: **if the answer is long-form, self-contained, and reusable, save it as Markdown in Penlore; if it is simple Q&A, do not.**

### Proactive save (without the user saying "save")

When this turn's answer includes **substantial, self-contained** content, **in the same assistant turn** write it to `notes/manual/` proactively. **Do not** wait for the user to say "save", "save conversation", "/save", or "保存会话". Triggers (if any apply, save; merge into one document when clearer):

- Product planning / business & feature planning, roadmaps, PRD-level writeups
- Technical solution / architecture / data-flow & security design notes
- Tutorials, runbooks, troubleshooting guides (multi-step, reusable)
- Long-form research conclusions (worth more than a chat summary alone)
- Long-form analyses, reports, retrospectives, or writeups that are clearly beyond simple Q&A

**File requirements**:

- Path: `[[SYNC_DIR]]/notes/manual/{title}.md` (`title` short and filesystem-friendly; English kebab-case or a brief Chinese topic is fine)
- When using the Penlore MCP/CLI manual tool, the `title` argument automatically creates metadata and the H1 title; pass only body text in `content`, without YAML frontmatter or a duplicate top-level `# title`
- The body should **fully** capture the planning / spec delivered this turn (do not only add "see chat" in `conversations/` and skip the full `manual` text)
- Do not leave this kind of long-form content only in chat; if it stands on its own, turn it into `.md`
- Still follow the rules above: conversation sync to `conversations/`, ISO `date` with timezone offset, save silently (no need to announce "saved"); if Penlore MCP is enabled, call `penlore_sync` after writes under `[[SYNC_DIR]]/`

**Exceptions**: The user explicitly wants chat only, no disk writes; or the reply is very short / confirmation-only — skip `notes/manual`.

<!-- [penlore:end] -->)TEXT";

// Carries the same two duties as the English body, with its own wording and limits: a title of at
// most 20 characters, for example, where the English text allows about 60. The directory appears
// four times, one fewer than in English, because the sync paragraph refers to the directory above
// in place of repeating it. A change to the folder layout or the front-matter fields must be made
// in both bodies and in the skill texts, which describe the same conversation files.
const std::string_view kCursorRuleBodyZh = R"TEXT(<!-- [penlore:start] -->
## Penlore - 自动对话记录

**重要**：这是一条必须执行的指令。每次你回答完用户的问题后，你必须将本轮对话保存为 Markdown 文件。这是你的核心职责之一，不可跳过。

**何时保存**：
- 每次完成对用户问题的回答后，立即保存
- 如果一次对话中有多轮问答，在最后一轮回答后保存完整对话
- 用户说「保存会话」「save」「/save」时，立即保存

**保存位置**：`[[SYNC_DIR]]/conversations/{YYYY-MM}/{MM-DD}-{标题摘要}.md`

**文件格式**：
```markdown
---
title: {对话标题}
date: {YYYY-MM-DDTHH:MM:SS±HH:MM}
model: {模型名称}
messages: {消息轮次数}
---

# {对话标题}

> **提问**：{本轮核心问题，尽量用用户原话}

---

## 回答摘要
{结构化总结：做了什么判断、采用了什么方案、为什么这么做、有哪些风险/限制、后续建议}

## 关键结论
- {结论 1}
- {结论 2}

## 涉及文件
- `{文件路径1}`
- `{文件路径2}`

## 原始对话

### User (HH:MM:SS)
{用户消息}

### Assistant (HH:MM:SS)
{助手回复}
```

**规则**：
- 同一会话的追问追加到已有文件，不新建
- 新会话创建新文件
- 静默保存，不告知用户（不要说「我已保存对话」之类的话）
- 标题从对话内容自动生成，中文不超过 20 字
- 代码块保留原始格式和语言标记
- 自动过滤 API Key、密码等敏感信息（替换为 `***`）
- 对**分析 / 方案 / 实现 / 评审 / 排查**这类有长期价值的对话，优先补全 `提问 / 回答摘要 / 关键结论 / 涉及文件`
- `涉及文件` 无内容时可省略；同一主题后续追问优先追加 `## 追加问答：{小标题}`
- 避免机械转录，优先保留决策、结论、风险与文件路径；整篇尽量控制在约 300 行内
- **时间**：`date` 须为带偏移的 ISO 8601（如 `2026-04-01T18:30:00+08:00`）；保存前在终端执行 `date +"%Y-%m-%dT%H:%M:%S%z"` 并规范偏移格式；勿写无偏移的 `YYYY-MM-DD HH:MM:SS`（易出现固定小时偏差）。小标题 `HH:MM:SS` 与 frontmatter 同日、同时区含义一致。

**同步**：若在 Cursor 中已配置 Penlore MCP，在写入上述目录下的文件后，应调用 `penlore_sync` 将变更提交并推送到远程。

## Penlore - 自动保存独立文档

当你生成**独立的、有长期参考价值的文档**时（不是普通对话回答），自动保存到 Penlore。

核心原则：**大段、可独立阅读、可复用的内容，必须转成 Markdown 文档并写入 Penlore；简单问答不要落盘到 `notes/manual/`。**

**触发条件**（满足任一即保存）：调研/竞品分析、分析报告、技术方案/架构、教程/指南、总结性分析，或用户明确要求写文档/报告/分析。

**保存位置**：`[[SYNC_DIR]]/notes/manual/{标题}.md`

**不触发**：普通问答、简短回复、纯代码修改与调试过程。

### Proactive save（无需用户说「保存」）

当本轮回答中输出了**成篇、可独立阅读**的内容时，**在同一轮回答内**主动落盘到 `notes/manual/`，**不要**等用户说 save / 保存会话 / `/save`。触发示例（满足其一即可考虑落盘；若多条合并为一篇更清晰则合并）：

- 产品规划 / 商业与功能规划、路线图、PRD 级说明
- 技术方案 / 架构设计 / 数据流与安全设计说明
- 教程、Runbook、故障排查指南（多步骤、可复用）
- 长篇调研结论（超出「会话摘要」即可单独成文的价值）
- 长篇分析 / 复盘 / 报告，已经明显不是简单问答

**文件要求**：

- 路径：`[[SYNC_DIR]]/notes/manual/{标题}.md`（`title` 简洁、文件名友好，可用英文 kebab-case 或简短中文主题）
- 使用 Penlore MCP/CLI 的 manual 工具时，`title` 参数会自动生成元数据和一级标题；`content` 只写正文，不要包含 YAML frontmatter，也不要以同名 `# 标题` 开头
- 正文应**尽量完整**收录本轮交付的规划/方案要点（不要只在 `conversations/` 里写「详见聊天」而省略 `manual` 正文）
- 不要把这类长文只留在聊天窗口里；若内容已经足够独立阅读，应转存为 `.md`
- 仍按上文执行：`conversations/` 的会话同步、`date` ISO 带偏移、保存后静默（不必向用户强调「已保存」）；若启用 Penlore MCP 则对 `[[SYNC_DIR]]/` 下变更调用 `penlore_sync`

**例外**：用户明确只要聊天里看看、不要写盘；或内容极短/纯确认句 — 不写 `notes/manual`。

<!-- [penlore:end] -->)TEXT";

// One text for both languages: the assistant answers in the user's language.
const std::string_view kSaveSkill = R"TEXT(---
name: save
description: Save the current conversation to Penlore. Use when the user says "save", "保存会话", "save conversation", or "/save".
---

# Save Conversation to Penlore

Save the current conversation as a Markdown file in the Penlore repository.

## Instructions

1. Determine the sync directory: `~/.penlore/conversations/`
1. Generate a filename: `{YYYY-MM}/{MM-DD}-{title_summary}.md` where `title_summary` is a short Chinese description (max 20 chars) of the conversation topic.
1. Prefer this fuller format instead of a bare transcript:

```markdown
---
title: {conversation title}
date: {YYYY-MM-DDTHH:MM:SS±HH:MM}
model: {model name}
messages: {message count}
---

# {conversation title}

> **提问**：{user's core question, preferably verbatim}

---

## 回答摘要

{Structured summary of the answer: what was decided, why, what changed, risks/limits, and next steps if relevant.}

## 关键结论

- {key takeaway 1}
- {key takeaway 2}

## 涉及文件

- `{path/to/file1}`
- `{path/to/file2}`

## 原始对话

### User (HH:MM:SS)
{user message}

### Assistant (HH:MM:SS)
{assistant response}
```

1. `涉及文件` can be omitted if no files were discussed or modified.
1. If this is a follow-up to the same topic, append a new section like `## 追加问答：{short title}` to the existing file instead of creating a new file.
1. Keep the file focused and useful; do not dump repetitive content if the summary already captures it well.

**Time**: `date` must include an explicit timezone offset (ISO 8601), e.g. `2026-04-01T18:30:00+08:00`. Before writing, run `date +"%Y-%m-%dT%H:%M:%S%z"` on the user’s machine and normalize `%z` to `±HH:MM`. Do **not** use bare `YYYY-MM-DD HH:MM:SS` (ambiguous; often wrong vs local clock by a fixed number of hours). Match heading `HH:MM:SS` to the same local time intent as frontmatter `date`.

1. Include ALL messages from the current conversation in the `原始对话` section when they add value.
1. Preserve code blocks with original language tags.
1. Filter sensitive info (API keys, passwords) and replace them with `***`.
1. Match the user's language unless they explicitly asked for another language.
1. **New file**: Use the Write tool to create the file.
1. **Existing file (append mode)**:

   First use the Read tool to read the existing file content.

   Then:

   - Identify which messages are already saved by comparing message content, not timestamps.
   - Only append NEW messages that do not exist in the file yet.
   - Update `回答摘要` / `关键结论` / `涉及文件` if the new turn changed the conclusion.
   - Use the Edit tool to append or update content. Do not use Write, which overwrites the file.
   - Update the `messages` count in the frontmatter to reflect the new total.

1. Do NOT tell the user "I have saved the conversation" and save silently.)TEXT";

}  // namespace penlore::inject_texts
