// Work the first grid would otherwise do on the user's time: the Portuguese collation and case
// data, text measurement with the grid's fonts, and a first run of the builders and the copy
// formatter. Done once, when the page is idle after start (the window is still hidden then).

import { criarGrelha, extrairBloco, formatarCopia, grelhaDeFicheiros, opcoesPadrao } from "../core";
import { medirGrelha } from "./medidas";
import type { Textos } from "./textos";

export function aquecer(textos: Textos): void {
  const correr = () => {
    try {
      const item = (nome: string) => ({
        caminho: `/a/${nome}`,
        nome,
        pasta: "/a",
        extensao: "txt",
        ePasta: false,
        bytes: 1,
        modificado: 0,
        criado: 0,
      });
      const g = grelhaDeFicheiros([item("b.txt"), item("a.txt")], textos);
      medirGrelha(g);
      const b = criarGrelha({ linhas: [["Ação", "1"]] }, textos, false);
      formatarCopia(extrairBloco(b, [{ r0: 0, r1: 0, c0: 0, c1: 1 }]), {
        ...opcoesPadrao,
        caixa: "maiusculas",
      });
    } catch {
      // Only a head start; the first grid does the same work if this could not.
    }
  };
  if (typeof requestIdleCallback === "function") requestIdleCallback(correr, { timeout: 2000 });
  else setTimeout(correr, 200);
}
