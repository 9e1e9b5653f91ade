import { Fragment, useMemo } from "react";
import { markTerms, snippetText, type SnippetPiece } from "./snippet";

export interface SnippetProps {
  /** A passage of a document as the desktop side returns it (a hit's snippet, a row's preview). */
  text: string;
  /** The query whose words are marked. */
  query?: string;
  className?: string;
}

/** A passage as plain text, without front matter or Markdown marks, the query's words marked. */
export function Snippet({ text, query = "", className }: SnippetProps) {
  const pieces = useMemo(() => markTerms(snippetText(text), query), [text, query]);
  if (pieces.length === 0) return null;
  return <span className={className ? `plx-snippet ${className}` : "plx-snippet"}>{markedPieces(pieces)}</span>;
}

/** A text as it is (a title), the query's words marked. */
export function MarkedText({ text, query = "" }: { text: string; query?: string }) {
  const pieces = useMemo(() => markTerms(text, query), [text, query]);
  return <>{markedPieces(pieces)}</>;
}

function markedPieces(pieces: SnippetPiece[]) {
  return pieces.map((piece, i) => (piece.match ? <mark key={i}>{piece.text}</mark> : <Fragment key={i}>{piece.text}</Fragment>));
}
