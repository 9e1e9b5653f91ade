import { useRelativeTime } from "../i18n";

export interface RelativeTimeProps {
  /** A date text of the desktop side. */
  text: string | null | undefined;
  /** Whether it may move on now: false on a page that is not the current one. */
  shown?: boolean;
}

/** A time shown relative ("5 min ago"), moving on by itself as it reads otherwise. */
export function RelativeTime({ text, shown = true }: RelativeTimeProps) {
  return <>{useRelativeTime(text, shown)}</>;
}
