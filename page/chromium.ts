// Debian's Chromium, as every browser test and benchmark starts it: never a downloaded build,
// and without the background traffic that a closed network refuses.
export const caminhoChromium = "/usr/bin/chromium";

export const argumentosChromium = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
