import { Fragment, useMemo } from "react";
import { markTerms, snippetText, type SnippetPiece } from "./snippet";

export interface SnippetProps {
  /** A search hit's snippet as the desktop side returns it. */
  text: string;
  /** The query whose words are marked. */
  query?: string;
  className?: string;
}

/** A hit's passage as plain text, without Markdown marks, the query's words marked. */
export function Snippet({ text, query = "", className }: SnippetProps) {
  const pieces = useMemo(() => markTerms(snippetText(text, { fromIndex: true }), query), [text, query]);
  if (pieces.length === 0) return null;
  return <span className={className ? `plx-snippet ${className}` : "plx-snippet"}>{markedPieces(pieces)}</span>;
}

/** A text as it is (a title), the query's words marked. */
export function MarkedText({ text, query = "" }: { text: string; query?: string }) {
  const pieces = useMemo(() => markTerms(text, query), [text, query]);
  return <>{markedPieces(pieces)}</>;
}

function markedPieces(pieces: SnippetPiece[]) {
  return pieces.map((piece, i) => (piece.match ? <mark key={i} className="plx-match">{piece.text}</mark> : <Fragment key={i}>{piece.text}</Fragment>));
}
