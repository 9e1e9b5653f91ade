import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// Two pages, each its own entry: the main window and the quick-paste window.
// Everything is bundled (fonts included) because the pages are served from the
// program itself under a Content-Security-Policy that allows no remote source.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  // The reader's parsing thread is a module worker: a script of its own
  // under /assets, served like the others.
  worker: { format: "es" },
  resolve: {
    alias: {
      // The Markdown parser's entity decoder: its browser build asks the
      // document to decode, and the parsing thread has none; the plain build
      // carries its own table and serves the page as well.
      "decode-named-character-reference": resolve(import.meta.dirname, "node_modules/decode-named-character-reference/index.js"),
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        quickPaste: resolve(import.meta.dirname, "quick-paste.html"),
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    // The files run one after another in a few long-lived worker processes,
    // where a process per file spent most of the run starting Node and
    // loading the same packages again. Each file still loads the project's
    // own modules afresh, and what it leaves on the shared global object is
    // put back after it (each-file.ts).
    pool: "forks",
    isolate: false,
    setupFiles: ["./src/test-support/each-file.ts"],
    // Generous: the shared build machine can be very busy, and several tests
    // load their modules afresh (the first import of a file transforms it).
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
