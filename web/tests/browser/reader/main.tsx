// Mounts the document reader alone for the Chromium tests and the render
// benchmark. window.__renderReader(content, filePath) shows a document;
// window.__tick() re-renders the page around it as the 30 s refresh does.
import "../../../src/styles";
import { Profiler, useState, type ProfilerOnRenderCallback } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MarkdownView } from "../../../src/components";

interface Doc {
  content: string;
  filePath?: string;
}

declare global {
  interface Window {
    __renderReader: (content: string, filePath?: string) => number;
    __tick: () => number;
    __renders: Array<{ phase: string; ms: number }>;
  }
}

window.__renders = [];
const onRender: ProfilerOnRenderCallback = (_id, phase, actualDuration) => {
  window.__renders.push({ phase, ms: actualDuration });
};

let show: (doc: Doc) => void = () => {};
let tick: () => void = () => {};

function Harness() {
  const [doc, setDoc] = useState<Doc | null>(null);
  const [, setTicks] = useState(0);
  show = setDoc;
  tick = () => setTicks((n) => n + 1);
  return (
    <div className="plx-detail-scroll" style={{ height: "100vh" }}>
      <Profiler id="reader" onRender={onRender}>
        {doc ? <MarkdownView content={doc.content} filePath={doc.filePath} /> : null}
      </Profiler>
    </div>
  );
}

// Synchronous renders, so the caller can time them.
window.__renderReader = (content, filePath) => {
  const start = performance.now();
  flushSync(() => show({ content, filePath }));
  return performance.now() - start;
};
window.__tick = () => {
  const start = performance.now();
  flushSync(() => tick());
  return performance.now() - start;
};

createRoot(document.getElementById("root")!).render(<Harness />);
