// The copy made ahead: reused only for the very copy asked for, made afresh for any other.
import { describe, expect, it } from "vitest";
import {
  formatarCopia,
  extrairBloco,
  opcoesPadrao,
  type Grelha,
  type Intervalo,
  type Opcoes,
} from "../core";
import { CopiaPronta } from "./copiaPronta";

const grelha = (): Grelha => ({
  colunas: [
    { chave: "a", titulo: "Nome" },
    { chave: "b", titulo: "Valor" },
  ],
  linhas: [
    ["Pão de ló", "1 & 2"],
    ["b", ""],
  ],
});

describe("CopiaPronta", () => {
  const g = grelha();
  const tudo = [{ r0: 0, r1: 1, c0: 0, c1: 1 }];
  const tabela: Opcoes = { ...opcoesPadrao, titulos: true };

  it("hands out the kept copy, body included, for the same grid, ranges and options", () => {
    const c = new CopiaPronta(true);
    c.preparar(g, tudo, tabela);
    const feita = c.procurar(g, [{ ...tudo[0] }], { ...tabela });
    expect(feita).toBeDefined();
    expect(c.obter(g, [{ ...tudo[0] }], { ...tabela })).toBe(feita);
    expect(feita!.copia).toEqual(formatarCopia(extrairBloco(g, tudo), tabela));
    expect(feita!.corpo).toBeInstanceOf(Uint8Array);
  });

  // One other value for every option field: a field left out of the cache's key shows here.
  const outroValor: { [K in keyof Opcoes]: Opcoes[K] } = {
    caixa: "maiusculas",
    forma: "transposta",
    separador: "tab",
    titulos: false,
  };

  it("has another value for every option field", () => {
    expect(Object.keys(outroValor).sort()).toEqual(Object.keys(opcoesPadrao).sort());
  });

  it.each<[string, Grelha, Intervalo[], Opcoes]>([
    ["another grid with the same cells", grelha(), tudo, tabela],
    ["other ranges", g, [{ r0: 0, r1: 0, c0: 0, c1: 1 }], tabela],
    ["more ranges", g, [...tudo, { r0: 1, r1: 1, c0: 0, c1: 0 }], tabela],
    ...Object.entries(outroValor).map(([campo, valor]): [string, Grelha, Intervalo[], Opcoes] => [
      `another ${campo}`,
      g,
      tudo,
      { ...tabela, [campo]: valor },
    ]),
  ])("makes the copy afresh for %s", (_, outra, lista, opcoes) => {
    const c = new CopiaPronta(false);
    c.preparar(g, tudo, tabela);
    expect(c.procurar(outra, lista, opcoes)).toBeUndefined();
    expect(c.obter(outra, lista, opcoes).copia).toEqual(
      formatarCopia(extrairBloco(outra, lista), opcoes),
    );
  });

  it("is not fooled by ranges or options changed after they were kept", () => {
    const c = new CopiaPronta(false);
    const lista = [{ ...tudo[0] }];
    const opcoes = { ...tabela };
    c.preparar(g, lista, opcoes);
    lista[0].r1 = 0;
    opcoes.titulos = false;
    expect(c.procurar(g, lista, opcoes)).toBeUndefined();
    expect(c.procurar(g, tudo, tabela)).toBeDefined();
  });

  it("keeps one copy: preparing another lets the first go, forgetting lets all go", () => {
    const c = new CopiaPronta(false);
    c.preparar(g, tudo, tabela);
    c.preparar(g, tudo, opcoesPadrao);
    expect(c.procurar(g, tudo, tabela)).toBeUndefined();
    expect(c.procurar(g, tudo, opcoesPadrao)).toBeDefined();
    c.esquecer();
    expect(c.procurar(g, tudo, opcoesPadrao)).toBeUndefined();
  });
});
