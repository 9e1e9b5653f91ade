/** The document title while a document prints: the given title, else the file name, without a text-file ending. */
export function printTitle(title: string | null | undefined, filePath: string | null | undefined): string {
  const fromPath = filePath ? filePath.split("/").pop() : "";
  const chosen = title || fromPath || "Penlore";
  return chosen.replace(/\.(md|mdx|txt)$/i, "");
}
