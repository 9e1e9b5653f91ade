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
    // Generous: the shared build machine can be very busy, and several tests
    // load their modules afresh (the first import of a file transforms it).
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
