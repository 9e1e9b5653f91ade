// The parsing thread of the reader: documents too long to be parsed on the
// page's own thread are parsed here, a window at a time, and sent back as
// element trees. The page says how far it wants each document; the document
// it asked about last is served first, and a closed one is dropped at once.
import { MarkdownDocument, type RenderPart } from "./markdown-document";
import { prepareMarkdown } from "./prepare";
import type { FromParser, ToParser } from "./parser-protocol";

/** Characters of parts sent in one message: the page draws each message's parts in one step. */
const BATCH_CHARACTERS = 16 * 1024;
/** Milliseconds of parsing before the parts made so far are sent anyway. */
const BATCH_MS = 50;

interface Job {
  id: number;
  text: string | null;
  doc: MarkdownDocument | null;
  next: number;
  sent: number;
  wanted: number;
  asked: number;
}

const scope = self as unknown as {
  postMessage(message: FromParser): void;
  onmessage: ((event: MessageEvent<ToParser>) => void) | null;
};

const jobs = new Map<number, Job>();
let asked = 0;
let scheduled = false;

function pending(job: Job): boolean {
  return job.sent < job.wanted && (job.doc === null || job.next < job.doc.partCount);
}

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  // A turn of the event loop between batches lets newer messages in.
  setTimeout(work, 0);
}

function work(): void {
  scheduled = false;
  let job: Job | null = null;
  for (const candidate of jobs.values()) if (pending(candidate) && (!job || candidate.asked > job.asked)) job = candidate;
  if (!job) return;
  try {
    job.doc ??= new MarkdownDocument(prepareMarkdown(job.text ?? ""));
    job.text = null;
    const doc = job.doc;
    const parts: RenderPart[] = [];
    let characters = 0;
    const start = performance.now();
    while (job.next < doc.partCount && job.sent < job.wanted) {
      const part = doc.part(job.next++);
      parts.push(part);
      characters += part.length;
      job.sent += part.length;
      if (characters >= BATCH_CHARACTERS || performance.now() - start >= BATCH_MS) break;
    }
    const done = job.next >= doc.partCount;
    scope.postMessage({ type: "parts", id: job.id, parts, done });
    if (done) jobs.delete(job.id);
  } catch (error) {
    jobs.delete(job.id);
    scope.postMessage({ type: "failed", id: job.id, message: String(error) });
  }
  schedule();
}

scope.onmessage = ({ data }) => {
  if (data.type === "open") {
    jobs.set(data.id, { id: data.id, text: data.text, doc: null, next: 0, sent: 0, wanted: data.wanted, asked: ++asked });
  } else if (data.type === "want") {
    const job = jobs.get(data.id);
    if (job) {
      job.wanted = Math.max(job.wanted, data.wanted);
      job.asked = ++asked;
    }
  } else {
    jobs.delete(data.id);
  }
  schedule();
};
