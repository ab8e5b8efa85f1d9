import fc from "fast-check";
import { limites } from "../../limites";
import { lerZip, type PecaZip } from "../../zip";
import { exigir, tolerarArquivo, type Alvo } from "../alvo";
import { bytesLivres, bytesMutados, numerosCaso } from "../mutacao";

/**
 * The ZIP reader: listing and extracting every member. Archives of stored members make most
 * cases; those of deflated members (`comprimidos`) come once in sixteen.
 */
export function alvoZip(
  sementes: readonly Uint8Array[],
  comprimidos: readonly Uint8Array[] = [],
): Alvo<Uint8Array> {
  const mutados = bytesMutados(sementes, comprimidos);
  return {
    nome: "zip",
    entrada: fc.oneof(
      { weight: 5, arbitrary: mutados },
      // Bytes of any value: mostly not an archive at all.
      { weight: 1, arbitrary: numerosCaso(0).map(([caso]) => bytesLivres(caso, 300)) },
    ),
    async verificar(bytes) {
      const membros = await tolerarArquivo(() => lerZip(bytes));
      if (!membros) return;
      exigir(membros.size <= limites.membros, "more members than the bound");
      for (const [, extrair] of membros) {
        const dados = await tolerarArquivo(() => extrair());
        if (dados) exigir(dados.length <= limites.bytesMembro, "a member past the bound");
      }
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}

/** The same member deflated. */
export function pecaDeflacionada(
  p: PecaZip,
  deflacionar: (dados: Uint8Array) => Uint8Array,
): PecaZip {
  return { ...p, dados: deflacionar(p.dados), deflacionado: true };
}
