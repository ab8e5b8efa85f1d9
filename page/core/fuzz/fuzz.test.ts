// The page readers' fuzz targets in Node: each replays the kept reproducers, then runs for a
// short budget (a few seconds in the test run; `make fuzz SECONDS=N` sets it per target).
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateRawSync } from "node:zlib";
import { beforeAll, describe, expect, it } from "vitest";
import { escreverXlsx } from "../exportacao";
import { lerXlsx } from "../importacao";
import { lerFicheiroTexto } from "../texto";
import type { TabelaBruta } from "../tipos";
import { escreverZip, lerZip, montarZip, pecaZip } from "../zip";
import type { Alvo } from "./alvo";
import {
  alvoGrelha,
  alvoTexto,
  alvoXlsx,
  alvoXml,
  alvoZip,
  pecaDeflacionada,
  type PartesLivro,
} from "./alvos";
import { correr, escolhido, linhaRelatorio } from "./correr";

const aqui = __dirname;
const reproducers = join(aqui, "reproducers");
const segundos =
  Number(import.meta.env.VITE_RAVOQT_FUZZ_SEGUNDOS ?? process.env.VITE_RAVOQT_FUZZ_SEGUNDOS) || 2;
const escolhidos =
  import.meta.env.VITE_RAVOQT_FUZZ_ALVOS ?? process.env.VITE_RAVOQT_FUZZ_ALVOS ?? "";
const utf8 = (t: string) => new TextEncoder().encode(t);

const ficheiros = (pasta: string) =>
  readdirSync(pasta)
    .sort()
    .map((n) => join(pasta, n));
const sementesTexto = ficheiros(join(aqui, "sementes", "texto")).map(
  (f) => new Uint8Array(readFileSync(f)),
);
const livrosAmostra = ["libreoffice.xlsx", "retocado.xlsx"].map(
  (n) => new Uint8Array(readFileSync(join(aqui, "..", "amostras", n))),
);

/** Workbooks of every seed: the sample files, exports of the seed texts, a hand-made one. */
const livros: Uint8Array[] = [
  ...livrosAmostra,
  ...sementesTexto.map((b) => escreverXlsx(lerFicheiroTexto(b, "s.csv").linhas, "Folha")),
  escreverZip([
    {
      nome: "xl/workbook.xml",
      dados: utf8(
        '<workbook xmlns:r="r"><sheets><sheet name="F" r:id="rId1"/></sheets></workbook>',
      ),
    },
    {
      nome: "xl/_rels/workbook.xml.rels",
      dados: utf8(
        '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
      ),
    },
    {
      nome: "xl/sharedStrings.xml",
      dados: utf8("<sst><si><t>a</t></si><si><r><t>b</t></r><r><t>c</t></r></si></sst>"),
    },
    {
      nome: "xl/worksheets/sheet1.xml",
      dados: utf8(
        '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="C1" t="b"><v>1</v></c></row>' +
          '<row r="3"><c r="B3" t="inlineStr"><is><t>x</t></is></c><c><v>2</v></c></row></sheetData></worksheet>',
      ),
    },
  ]),
];

let partes: PartesLivro[] = [];
/** The members of each workbook seed, whole. */
let membros: { nome: string; dados: Uint8Array }[][] = [];
let tabelas: TabelaBruta[] = [];

beforeAll(async () => {
  const dec = new TextDecoder();
  const lidos = await Promise.all(
    livros.map(async (b) => {
      const todos: { nome: string; dados: Uint8Array }[] = [];
      for (const [nome, extrair] of lerZip(b)) todos.push({ nome, dados: await extrair() });
      return todos;
    }),
  );
  membros = lidos;
  partes = lidos.map((todos) => ({
    partes: todos
      .filter((m) => /\.(xml|rels)$/.test(m.nome))
      .map(({ nome, dados }): [string, string] => [nome, dec.decode(dados)]),
  }));
  tabelas = [
    ...sementesTexto.map((b) => lerFicheiroTexto(b, "s.csv")),
    ...(await Promise.all(livrosAmostra.map((b) => lerXlsx(b, "a.xlsx")))),
    { linhas: [["a"]], titulos: ["t", "u"] },
  ];
});

const deflacionar = (d: Uint8Array) => new Uint8Array(deflateRawSync(d));

/** Every node target, built once the seeds are loaded. */
function alvos(): Alvo<never>[] {
  const xmls = partes.flatMap((p) => p.partes.map(([, t]) => t));
  return [
    alvoTexto(sementesTexto),
    // The seeds as stored archives; deflated ones are the sample files as their programs
    // wrote them and the others with every member deflated.
    alvoZip(
      membros.map((m) => escreverZip(m)),
      [
        ...livrosAmostra,
        ...membros
          .slice(livrosAmostra.length)
          .map((m) =>
            montarZip(m.map((p) => pecaDeflacionada(pecaZip(p.nome, p.dados), deflacionar))),
          ),
      ],
    ),
    alvoXlsx(partes, deflacionar),
    alvoXml(xmls),
    alvoGrelha(tabelas),
  ] as Alvo<never>[];
}

describe("fuzz targets in Node", () => {
  it("kept reproducers read without a finding", async () => {
    const porNome = new Map(alvos().map((a) => [a.nome, a]));
    for (const f of ficheiros(reproducers)) {
      const nome = f.slice(reproducers.length + 1);
      const alvo = porNome.get(nome.split("-")[0]);
      if (!alvo || !nome.endsWith(".bin")) continue;
      await expect(
        Promise.resolve().then(() => alvo.verificar(alvo.ler(new Uint8Array(readFileSync(f))))),
        nome,
      ).resolves.toBeUndefined();
    }
  }, 120_000);

  it.for(["texto", "zip", "xlsx", "xml", "grelha"])(
    "%s",
    { timeout: segundos * 1000 + 120_000 },
    async (nome, { skip }) => {
      if (!escolhido(nome, escolhidos)) skip();
      const alvo = alvos().find((a) => a.nome === nome)!;
      const relatorio = await correr(alvo, segundos, (ficheiro, bytes) => {
        mkdirSync(reproducers, { recursive: true });
        writeFileSync(join(reproducers, ficheiro), bytes);
      });
      console.log(linhaRelatorio(relatorio));
      expect(relatorio.achado?.mensagem).toBeUndefined();
    },
  );
});
