// The grid view in modal mode, driven by the real mouse: only a press on the backdrop closes.
import { createRoot } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import { page, userEvent } from "vitest/browser";
import type { Grelha } from "../core";
import { VistaGrelha } from "./VistaGrelha";
import "../estilo.css";

const grelha: Grelha = {
  colunas: [
    { chave: "a", titulo: "A" },
    { chave: "b", titulo: "B" },
  ],
  linhas: [
    ["1", "2"],
    ["3", "4"],
  ],
};

const limpar: (() => void)[] = [];
afterEach(() => {
  for (const f of limpar.splice(0)) f();
});

async function montar() {
  const aoFechar = vi.fn();
  const caixa = document.createElement("div");
  document.body.append(caixa);
  const raiz = createRoot(caixa);
  raiz.render(<VistaGrelha grelha={grelha} aoFechar={aoFechar} idioma="pt-PT" />);
  await vi.waitFor(() => expect(caixa.querySelector("table")).not.toBeNull(), {
    timeout: 15_000,
  });
  limpar.push(() => {
    raiz.unmount();
    caixa.remove();
  });
  return aoFechar;
}

it("a drag from a cell that ends on the backdrop keeps the view; a click on the backdrop closes", async () => {
  const aoFechar = await montar();
  const dialogo = page.getByRole("dialog", { name: "ravoQT — copiar dados" });
  expect(dialogo.element().getAttribute("aria-modal")).toBe("true");
  const camada = document.querySelector<HTMLElement>(".grelha-camada")!;
  const celula = page.getByRole("gridcell", { name: "4" });
  await userEvent.dragAndDrop(celula, camada, { targetPosition: { x: 3, y: 3 } });
  expect(aoFechar).not.toHaveBeenCalled();
  await userEvent.click(camada, { position: { x: 3, y: 3 } });
  expect(aoFechar).toHaveBeenCalledTimes(1);
});
