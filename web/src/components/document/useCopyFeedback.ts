import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { showToast, toastError, type FailureKey } from "../services";

export const COPY_MARK_MS = 1500;

export interface CopyFeedbackOptions {
  successMessage?: string;
  /** What a failed copy's toast starts with: "Copy failed: " unless given. */
  failure?: FailureKey;
  /** How long an item stays marked as copied. */
  markMs?: number;
}

export interface CopyFeedback {
  /** The key of the item copied last, for 1.5 s (or `markMs`). */
  copied: string | null;
  /** Writes `text` to the system clipboard; resolves true on success. */
  copy: (text: string, key: string) => Promise<boolean>;
  /** Marks `key` as copied without copying (for copies made another way). */
  markCopied: (key: string) => void;
  clear: () => void;
}

export function useCopyFeedback({ successMessage, failure = "common.copyFailed", markMs = COPY_MARK_MS }: CopyFeedbackOptions = {}): CopyFeedback {
  const [copied, setCopied] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const clear = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setCopied(null);
  }, []);

  const markCopied = useCallback((key: string) => {
    if (timer.current) clearTimeout(timer.current);
    setCopied(key);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(null);
    }, markMs);
  }, [markMs]);

  const copy = useCallback(
    async (text: string, key: string) => {
      try {
        await invoke("plugin:clipboard-manager|write_text", { text });
      } catch (error) {
        toastError(error, failure);
        return false;
      }
      markCopied(key);
      if (successMessage) showToast(successMessage);
      return true;
    },
    [failure, markCopied, successMessage],
  );

  return { copied, copy, markCopied, clear };
}
