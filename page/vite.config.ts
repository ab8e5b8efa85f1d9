import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The built page is embedded in the host and served under its own origin,
// so every asset path is relative and nothing is inlined as a script.
export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: "dist",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  server: { host: "127.0.0.1", port: 4173 },
  preview: { host: "127.0.0.1", port: 4173 },
});
