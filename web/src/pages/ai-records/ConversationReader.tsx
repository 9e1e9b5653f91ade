import { memo, useEffect, useRef, useState } from "react";
import { MarkdownBody } from "../../components";
import { useI18n } from "../../i18n";
import { messageTimeLabel, type ConversationMessage } from "./conversation-rules";

// The messages of a conversation as cards, rendered in windows: the first 30,
// 30 more each time the end comes into view. A card renders again only when
// its own text changes.

export const CARD_WINDOW = 30;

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

export function ConversationReader({ path, intro, date, messages }: ConversationReaderProps) {
  const t = useI18n((s) => s.t);
  const [shown, setShown] = useState(CARD_WINDOW);
  const sentinel = useRef<HTMLDivElement>(null);

  // A new conversation starts again with the first window.
  useEffect(() => setShown(CARD_WINDOW), [path, messages]);

  const more = shown < messages.length;
  useEffect(() => {
    const target = sentinel.current;
    if (!more || !target) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setShown((n) => n + CARD_WINDOW);
    }, { rootMargin: "400px 0px" });
    observer.observe(target);
    return () => observer.disconnect();
  }, [more, shown]);

  const labels = { user: t("conversations.user"), assistant: t("conversations.assistant") };
  return (
    <div className="plx-conversation" data-testid="conversation">
      {intro ? (
        <div className="markdown-body plx-conversation-intro">
          <MarkdownBody content={intro} filePath={path} />
        </div>
      ) : null}
      {messages.slice(0, shown).map((m, i) => (
        <MessageCard key={i} role={m.role} label={labels[m.role]} time={messageTimeLabel(date, m.timestamp)} content={m.content} filePath={path} />
      ))}
      {more ? <div ref={sentinel} className="plx-conversation-more" aria-hidden="true" /> : null}
    </div>
  );
}
