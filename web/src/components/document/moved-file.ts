import { invoke } from "../../bridge";

/**
 * Where the repository file `path`, gone from its path, went: the one other
 * file of its folder that holds `text`, the text it had (a sync's rename or
 * another program's `mv` keeps it). Null when none does, for a file outside
 * the repository, and when the question fails.
 */
export async function findMovedFile(path: string, text: string): Promise<string | null> {
  if (path.startsWith("/")) return null;
  try {
    return await invoke("find_moved_file", { filePath: path, content: text });
  } catch (error) {
    console.error(`Looking for where ${path} went failed:`, error);
    return null;
  }
}
