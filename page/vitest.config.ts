import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { playwright } from "@vitest/browser-playwright";
import { argumentosChromium, caminhoChromium } from "./chromium";

// Two suites: pure logic in Node, and whatever depends on a real engine
// (HTML and XML parsing, clipboard, layout) in Debian's Chromium.
export default defineConfig({
  plugins: [react()],
  test: {
    // Bounds on what must finish, generous for a busy two-core machine (CI's): a test or a poll
    // that succeeds returns at once, so only a real fault ever waits them out.
    testTimeout: 30_000,
    expect: { poll: { timeout: 15_000 } },
    projects: [
      {
        extends: true,
        test: {
          name: "node",
          environment: "node",
          include: ["core/**/*.test.ts", "ui/**/*.test.ts"],
          exclude: ["**/*.browser.test.ts", "**/*.browser.test.tsx", "node_modules/**"],
          env: { TZ: "Europe/Lisbon" },
        },
      },
      {
        extends: true,
        // React found on first use would reload the running test with a second copy of it.
        optimizeDeps: { include: ["react", "react/jsx-dev-runtime", "react-dom/client"] },
        test: {
          name: "chromium",
          include: ["**/*.browser.test.ts", "**/*.browser.test.tsx"],
          exclude: ["node_modules/**", "e2e/**"],
          browser: {
            enabled: true,
            headless: true,
            provider: playwright({
              launchOptions: {
                executablePath: caminhoChromium,
                args: argumentosChromium,
              },
            }),
            instances: [{ browser: "chromium" }],
          },
        },
      },
      {
        // The built page in Debian's Chromium, driven by playwright-core and served locally.
        extends: true,
        test: {
          name: "e2e",
          environment: "node",
          include: ["e2e/**/*.test.ts"],
          globalSetup: ["e2e/preparar.ts"],
          fileParallelism: false,
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
