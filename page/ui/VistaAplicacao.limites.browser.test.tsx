// The application view refusing input too large for it: the warning box says why.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import { escolherTextos } from "./textos";
import { VistaAplicacao } from "./VistaAplicacao";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const t = escolherTextos(navigator.language);

async function montar() {
  const caixa = document.createElement("div");
  document.body.append(caixa);
  const raiz = createRoot(caixa);
  await act(async () => raiz.render(<VistaAplicacao />));
  const aviso = () => caixa.querySelector(".espera-aviso")?.textContent;
  const desmontar = () => {
    act(() => raiz.unmount());
    caixa.remove();
  };
  return { aviso, desmontar };
}

it("a pasted table too large to show, and a dropped text file too large to read, say why", async () => {
  const { aviso, desmontar } = await montar();
  const colado = new DataTransfer();
  colado.setData("text/plain", "\t".repeat(9_999) + "\n" + "x\n".repeat(2_000));
  await act(async () => {
    document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: colado, bubbles: true }));
  });
  expect(aviso()).toBe(t.limites.celulas);

  const largado = new DataTransfer();
  largado.items.add(new File([new Uint8Array(128 * 1024 * 1024 + 1)], "grande.csv"));
  await act(async () => {
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: largado, bubbles: true }));
  });
  await expect.poll(aviso).toBe(t.limites.texto);
  desmontar();
}, 60_000);
