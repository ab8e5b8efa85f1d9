import {
  decodificarTexto,
  detetarSeparador,
  lerDelimitado,
  lerFicheiroTexto,
  lerTexto,
} from "../../texto";
import { exigir, tolerarLimites, verificarTabela, type Alvo } from "../alvo";
import { bytesLivres, numerosCaso, porTamanho, textoDeNumeros, type Tokens } from "../mutacao";

const utf8 = new TextEncoder();

const TOKENS_TEXTO: Tokens = {
  comuns: [
    '"',
    '""',
    ",",
    ";",
    "\t",
    "|",
    "\r",
    "\n",
    "\r\n",
    " ",
    "\ufeff",
    "\u00e9",
    "\ud83d",
    "😀",
    "\u0000",
    '"a,b"',
    "\t\t\t",
    ";;;;",
    ",,,,,,,,",
  ],
};

/** CSV, TSV and plain text: as file bytes and as clipboard text. */
export function alvoTexto(sementes: readonly Uint8Array[]): Alvo<Uint8Array> {
  const textos = porTamanho(sementes.map((s) => decodificarTexto(s)));
  return {
    nome: "texto",
    entrada: numerosCaso(8).map((n) =>
      // Once in seven, bytes that are not UTF-8 take the windows-1252 path.
      n[0] % 7 === 0
        ? bytesLivres(n[0], 200)
        : utf8.encode(textoDeNumeros(n, textos, TOKENS_TEXTO)),
    ),
    async verificar(bytes) {
      const texto = decodificarTexto(bytes);
      const ficheiro = await tolerarLimites(() => lerFicheiroTexto(bytes, "f.csv"));
      if (ficheiro) {
        verificarTabela(ficheiro);
        exigir(ficheiro.nome === "f.csv", "the file name is lost");
        let caracteres = 0;
        for (const l of ficheiro.linhas) for (const c of l) caracteres += c.length;
        exigir(caracteres <= texto.length, "cells hold more text than the file");
        // The file's bytes are read without decoding them first: that must change nothing.
        const decodificado = lerDelimitado(texto, detetarSeparador(texto) ?? ",");
        exigir(
          JSON.stringify(ficheiro.linhas) === JSON.stringify(decodificado),
          "the file reads otherwise than its decoded text",
        );
      }
      const colado = await tolerarLimites(() => lerTexto(texto));
      if (colado) verificarTabela(colado);
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}
