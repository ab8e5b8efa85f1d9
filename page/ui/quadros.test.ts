// Frames kept running while a capture's entry is on its way: one frame asked for at a time, and
// none once the bound has passed or the entry has come.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { manterQuadros, pararQuadros } from "./quadros";

let pedidos: FrameRequestCallback[] = [];
let agora = 0;

beforeEach(() => {
  pedidos = [];
  agora = 0;
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => pedidos.push(f));
  vi.spyOn(performance, "now").mockImplementation(() => agora);
});

afterEach(() => {
  pararQuadros();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Runs the frames asked for so far, 16 ms apart; how many there were.
function quadros(vezes: number): number {
  let corridos = 0;
  for (let i = 0; i < vezes && pedidos.length > 0; i++) {
    agora += 16;
    const estes = pedidos;
    pedidos = [];
    for (const f of estes) f(agora);
    corridos += estes.length;
  }
  return corridos;
}

it("keeps one frame asked for at a time until the bound, a second notice only moving the bound", () => {
  manterQuadros(100);
  manterQuadros(50);
  expect(pedidos).toHaveLength(1);
  expect(quadros(100)).toBe(7); // 16, 32, …, 112: the frame past the bound asks for no other
  expect(pedidos).toHaveLength(0);
  manterQuadros(40);
  manterQuadros(200);
  expect(quadros(100)).toBe(13);
});

it("stops asking once the entry has come", () => {
  manterQuadros(4000);
  expect(quadros(3)).toBe(3);
  pararQuadros();
  expect(quadros(100)).toBe(1); // the frame already asked for is the last
  expect(pedidos).toHaveLength(0);
});
