// The status line's messages and their order: a copy's late write never covers a newer message.
import { describe, expect, it } from "vitest";
import { formatarCopia, opcoesPadrao, type Copia } from "../core";
import {
  copiaIniciada,
  copiaTerminada,
  exportacaoFeita,
  mensagemDaCopia,
  mensagemDaExportacao,
  mensagensIniciais,
  previaDe,
  relogioTerminado,
} from "./mensagens";
import { textos } from "./textos";

const t = textos.pt;
const bloco = (linhas: string[][]) =>
  formatarCopia({ titulos: linhas[0].map((_, j) => `T${j}`), linhas }, opcoesPadrao);

describe("the message of a copy", () => {
  it.each<[string, Copia, boolean, string, string | undefined]>([
    ["one value", bloco([["abc"]]), true, "Copiado: abc", undefined],
    ["one empty value", bloco([[""]]), true, "Copiado: (vazio)", undefined],
    [
      "a block, with its preview",
      bloco([
        ["a", "b"],
        ["c", "d"],
      ]),
      true,
      "Copiado: 2 linhas × 2 (Como está)",
      "a\tb\nc\td",
    ],
    [
      "a failure, without preview",
      bloco([["a", "b"]]),
      false,
      "Não foi possível copiar. Tente outra vez.",
      undefined,
    ],
  ])("%s", (_, copia, ok, texto, previa) => {
    const m = mensagemDaCopia(copia, ok, "tal", t);
    expect(m).toEqual(previa === undefined ? { ok, texto } : { ok, texto, previa });
  });

  it("an export counts the rows below the titles", () => {
    expect(mensagemDaExportacao(9, t)).toEqual({ ok: true, texto: "Exportado: 8 linhas." });
  });
});

describe("the preview", () => {
  const comprida = "x".repeat(500);
  it.each([
    ["a\nb", "a\nb"],
    ["1\n2\n3\n4\n5\n6", "1\n2\n3\n4"],
    ["1\n2\n3\n4\n", "1\n2\n3\n4"],
    [comprida, comprida.slice(0, 300)],
    [`ab\n${comprida}\nc`, `ab\n${comprida}`.slice(0, 300)],
    ["", ""],
  ])("of %j", (texto, previa) => {
    expect(previaDe(texto)).toBe(previa);
    // The same as cutting into lines, keeping four and then 300 code units.
    expect(previa).toBe(texto.split("\n").slice(0, 4).join("\n").slice(0, 300));
  });
});

describe("order of messages", () => {
  const m = (texto: string) => ({ ok: true, texto });

  it("a copy shows its message when its write settles and starts the clear timer", () => {
    const { estado, acao } = copiaIniciada(mensagensIniciais);
    expect(estado.mensagem).toBeNull();
    const fim = copiaTerminada(estado, acao, m("copiado"));
    expect(fim).toMatchObject({ relogio: true, estado: { mensagem: m("copiado") } });
    expect(relogioTerminado(fim.estado).mensagem).toBeNull();
  });

  it("an export made while a copy is pending keeps its message; the copy's timer still runs", () => {
    const { estado, acao } = copiaIniciada(mensagensIniciais);
    const exportado = exportacaoFeita(estado, m("exportado"));
    const fim = copiaTerminada(exportado, acao, m("copiado"));
    expect(fim).toEqual({ estado: exportado, relogio: true });
    // The timer then takes the export's message too.
    expect(relogioTerminado(fim.estado).mensagem).toBeNull();
  });

  it("a copy that settles after a later copy says nothing and starts no timer", () => {
    const primeira = copiaIniciada(mensagensIniciais);
    const segunda = copiaIniciada(primeira.estado);
    const depois = copiaTerminada(segunda.estado, segunda.acao, m("segunda")).estado;
    expect(copiaTerminada(depois, primeira.acao, m("primeira"))).toEqual({
      estado: depois,
      relogio: false,
    });
  });

  it("an export alone keeps its message until something replaces it", () => {
    const e = exportacaoFeita(mensagensIniciais, m("exportado"));
    expect(e.mensagem).toEqual(m("exportado"));
    const copia = copiaIniciada(e);
    expect(copiaTerminada(copia.estado, copia.acao, m("copiado")).estado.mensagem).toEqual(
      m("copiado"),
    );
  });
});
