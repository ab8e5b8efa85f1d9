// Host entries in the application view, through a bridge standing in for the shell's: an entry is
// in the page when its delivery returns (so the next frame draws it), and a capture's notice
// keeps frames running until its entry comes.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";

const receptores = new Map<string, (payload: unknown) => void>();
window.__RAVOQT__ = {
  plataforma: "linux",
  invocar: () => Promise.resolve(null),
  ouvir: (evento, receptor) => {
    receptores.set(evento, receptor);
    return () => receptores.delete(evento);
  },
};
const { VistaAplicacao } = await import("./VistaAplicacao");

it("an entry is committed in the task that brings it; a capture's notice keeps frames running until it", async () => {
  const caixa = document.createElement("div");
  document.body.append(caixa);
  const raiz = createRoot(caixa);
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  await act(async () => raiz.render(<VistaAplicacao />));
  await expect
    .poll(() => receptores.has("ravoqt:captura") && receptores.has("ravoqt:entrada"))
    .toBe(true);
  // From here on as in the shell: events arrive in tasks of their own, outside React's act.
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

  const original = window.requestAnimationFrame.bind(window);
  let pedidos = 0;
  window.requestAnimationFrame = (f) => {
    pedidos++;
    return original(f);
  };
  try {
    receptores.get("ravoqt:captura")?.(null);
    await expect.poll(() => pedidos, { timeout: 10_000 }).toBeGreaterThanOrEqual(3);

    receptores.get("ravoqt:entrada")?.({
      tipo: "clipboard",
      html: null,
      texto: "nome\tvalor\nmarca\t1",
      ficheiros: null,
    });
    expect(caixa.querySelector("table")?.textContent).toContain("marca");

    // The frames stop: a loop left running would keep asking.
    await new Promise((r) => setTimeout(r, 300));
    const depois = pedidos;
    await new Promise((r) => setTimeout(r, 300));
    expect(pedidos).toBe(depois);
  } finally {
    window.requestAnimationFrame = original;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    act(() => raiz.unmount());
    caixa.remove();
  }
}, 60_000);
