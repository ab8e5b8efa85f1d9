// Frames kept running while content is on its way. An engine whose page has drawn nothing for a
// while stops its frame clock, and the first change after that waits a whole frame interval for
// the clock to start again; a page that keeps asking for frames has the clock running, and its
// change is drawn at the next tick. Frames are only asked for while the window is on screen
// (a hidden page gets none), and never for longer than the bound given.

let ate = 0;

/** Keeps frames running for up to `ms` milliseconds from now, or until `pararQuadros`. */
export function manterQuadros(ms: number): void {
  if (typeof requestAnimationFrame === "undefined") return;
  const agora = performance.now();
  const corria = ate > agora;
  ate = Math.max(ate, agora + ms);
  if (corria) return;
  const passo = () => {
    if (performance.now() < ate) requestAnimationFrame(passo);
  };
  requestAnimationFrame(passo);
}

/** Lets the frames stop: the one already asked for is the last. */
export function pararQuadros(): void {
  ate = 0;
}
