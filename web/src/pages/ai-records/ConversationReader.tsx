import { memo, startTransition, useEffect, useMemo, useRef, useState } from "react";
import { MarkdownBody, whenIdle } from "../../components";
import { useI18n } from "../../i18n";
import { CARD_WINDOW, cardTimeLabel, conversationDay, nextCardCount, type ConversationMessage } from "./conversation-rules";

// The messages of a conversation as cards, rendered in windows: the first 30,
// 30 more each time the end comes into view; a first screen of them at once,
// the rest of a window while the page is idle. A card renders again only when
// its own text changes.

interface MessageCardProps {
  role: ConversationMessage["role"];
  label: string;
  time: string;
  content: string;
  filePath: string;
}

const MessageCard = memo(function MessageCard({ role, label, time, content, filePath }: MessageCardProps) {
  return (
    <article className="plx-conversation-card" data-role={role}>
      <header className="plx-conversation-card-head">
        <span className="plx-conversation-role">{label}</span>
        {time ? <span className="plx-conversation-time">{time}</span> : null}
      </header>
      <div className="markdown-body plx-conversation-body">
        <MarkdownBody content={content} filePath={filePath} />
      </div>
    </article>
  );
});

export interface ConversationReaderProps {
  path: string;
  intro: string;
  date: string;
  messages: ConversationMessage[];
}

interface Progress {
  messages: ConversationMessage[];
  /** Cards rendered. */
  shown: number;
  /** Cards asked for: a window more each time the end comes into view. */
  wanted: number;
}

export function ConversationReader({ path, intro, date, messages }: ConversationReaderProps) {
  const t = useI18n((s) => s.t);
  const [progress, setProgress] = useState<Progress | null>(null);
  // A new conversation starts again with its first screen.
  const current: Progress =
    progress?.messages === messages ? progress : { messages, shown: nextCardCount(messages), wanted: CARD_WINDOW };
  const { shown, wanted } = current;
  const sentinel = useRef<HTMLDivElement>(null);

  // The cards up to the wanted count come a screenful at a time while the
  // window is idle, each step an interruptible render, so that no task of
  // the page runs long however long the messages are.
  useEffect(() => {
    const goal = Math.min(wanted, messages.length);
    if (shown >= goal) return undefined;
    return whenIdle(() =>
      startTransition(() => setProgress({ messages, shown: nextCardCount(messages, shown, goal), wanted })),
    );
  }, [messages, shown, wanted]);

  const more = shown < messages.length;
  useEffect(() => {
    const target = sentinel.current;
    if (!more || !target || shown < wanted) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        startTransition(() => setProgress({ messages, shown, wanted: wanted + CARD_WINDOW }));
      },
      { rootMargin: "400px 0px" },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [messages, more, shown, wanted]);

  const labels = { user: t("conversations.user"), assistant: t("conversations.assistant") };
  // Formatted once for all cards: a date formatter is costly to make.
  const day = useMemo(() => conversationDay(date), [date]);
  return (
    <div className="plx-conversation" data-testid="conversation">
      {intro ? (
        <div className="markdown-body plx-conversation-intro">
          <MarkdownBody content={intro} filePath={path} />
        </div>
      ) : null}
      {messages.slice(0, shown).map((m, i) => (
        <MessageCard key={i} role={m.role} label={labels[m.role]} time={cardTimeLabel(day, m.timestamp)} content={m.content} filePath={path} />
      ))}
      {more ? <div ref={sentinel} className="plx-conversation-more" aria-hidden="true" /> : null}
    </div>
  );
}
