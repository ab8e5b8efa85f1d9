// Work the first grid would otherwise do on the user's time: the Portuguese collation and case
// data, text measurement with the grid's fonts, and a first run of the builders and the copy
// formatter; then, in a later idle moment, a listing large enough for the engine to compile
// the hot paths of a long one (the sort and its keys, the sizes and dates, the widths). Done
// once, when the page is idle after start (the window is still hidden then).

import { criarGrelha, extrairBloco, formatarCopia, grelhaDeFicheiros, opcoesPadrao } from "../core";
import { medirGrelha } from "./medidas";
import type { Textos } from "./textos";

/** Items of the compiling run: what real listings hold, folders, numbered names, sizes, times. */
function listagemDeEnsaio(n: number) {
  const itens = [];
  for (let i = 0; i < n; i++) {
    const nome = `Ficheiro ${(i * 7919) % n}.txt`;
    itens.push({
      caminho: `/a/p${i % 7}/${nome}`,
      nome,
      pasta: `/a/p${i % 7}`,
      extensao: "txt",
      ePasta: i % 40 === 0,
      bytes: (i * 104729) % 5e9,
      modificado: 1.7e12 + i * 6e4,
      criado: 1.6e12 + i * 6e4,
    });
  }
  return itens;
}

function quandoOcioso(f: () => void, prazo?: number): void {
  if (typeof requestIdleCallback === "function") {
    requestIdleCallback(f, prazo === undefined ? undefined : { timeout: prazo });
  } else setTimeout(f, 200);
}

export function aquecer(textos: Textos): void {
  const correr = (itens: number) => {
    try {
      medirGrelha(grelhaDeFicheiros(listagemDeEnsaio(itens), textos));
      const b = criarGrelha({ linhas: [["Ação", "1"]] }, textos, false);
      formatarCopia(extrairBloco(b, [{ r0: 0, r1: 0, c0: 0, c1: 1 }]), {
        ...opcoesPadrao,
        caixa: "maiusculas",
      });
    } catch {
      // Only a head start; the first grid does the same work if this could not.
    }
  };
  quandoOcioso(() => {
    correr(2);
    quandoOcioso(() => correr(2000));
  }, 2000);
}
