// Workbook speed and memory: escreverXlsx and lerXlsx on 100 000 rows × 10 columns,
// each against SheetJS in the same run. Every contender runs in its own child process,
// so its peak memory (the child's maximum resident set) is its own.
// Goals: write at least 20× faster than SheetJS; read at least 5× faster at no more than
// 35 % of its peak memory. Both readings must give the same cells: each child prints a
// digest of what it read, each value in one common form (a number by its value, a boolean
// as TRUE or FALSE), and the two digests are compared.
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const LINHAS = 100_000;
const COLUNAS = 10;
const REPETICOES = 2;
const aqui = dirname(fileURLToPath(import.meta.url));
const cache = join(aqui, "..", "..", "build", "bench");
const livroOpenpyxl = join(cache, `openpyxl-${LINHAS}x${COLUNAS}.xlsx`);

type Tarefa = "escrever-nosso" | "escrever-sheetjs" | "ler-nosso" | "ler-sheetjs";

interface Medida {
  segundos: number;
  picoBytes: number;
  antesBytes: number;
  mbEntrada: number;
  conferencia: string;
  /** Digest of the cells read, in the common form (readings only). */
  resumo?: string;
}

/** One value as both readers can be compared: a number by its value, a boolean in capitals. */
function comum(valor: unknown): string {
  if (typeof valor === "boolean") return valor ? "TRUE" : "FALSE";
  const texto = valor == null ? "" : String(valor);
  return texto.trim() !== "" && Number.isFinite(Number(texto)) ? String(Number(texto)) : texto;
}

function resumir(linhas: readonly (readonly unknown[])[]): string {
  const hash = createHash("sha256");
  for (const linha of linhas) hash.update(Array.from(linha, comum).join("\t") + "\n");
  return hash.digest("hex").slice(0, 16);
}

/** The rows the export writes: a title row, then text that looks like a real table. */
function linhasExportacao(): string[][] {
  const linhas: string[][] = [
    ["id", "nome", "valor", "cidade", "ativo", "total", "código", "taxa", "nota", "saldo"],
  ];
  for (let i = 1; i < LINHAS; i++) {
    linhas.push([
      String(i),
      `Nome ${i}`,
      (i * 1.1).toFixed(2),
      `Cidade ${i % 97}`,
      i % 2 ? "TRUE" : "FALSE",
      String(i * 1000),
      `código-${String(i).padStart(6, "0")}`,
      "0.1",
      i % 5 ? "texto comum" : "a & b <c>",
      String(-i),
    ]);
  }
  return linhas;
}

/** A workbook openpyxl writes, made once and kept out of the repository. */
function garantirLivro(): void {
  if (existsSync(livroOpenpyxl)) return;
  mkdirSync(cache, { recursive: true });
  console.log(`writing ${livroOpenpyxl} with openpyxl (once)…`);
  execFileSync(
    "/usr/bin/python3",
    [
      "-c",
      `import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Dados")
ws.append(["id", "nome", "valor", "cidade", "ativo", "total", "código", "taxa", "nota", "saldo"])
for i in range(1, ${LINHAS}):
    ws.append([i, "Nome %d" % i, round(i * 1.1, 2), "Cidade %d" % (i % 97), i % 2 == 1, i * 1000,
               "código-%06d" % i, 0.1, "texto comum" if i % 5 else "a & b <c>", -i])
wb.save(sys.argv[1])`,
      livroOpenpyxl,
    ],
    { stdio: "inherit", timeout: 600_000 },
  );
}

async function medir(tarefa: Tarefa): Promise<Medida> {
  const escrever = tarefa.startsWith("escrever");
  const linhas = escrever ? linhasExportacao() : [];
  const bytes = escrever ? new Uint8Array(0) : new Uint8Array(readFileSync(livroOpenpyxl));
  const mbEntrada = escrever
    ? linhas.reduce((soma, l) => soma + l.reduce((s, c) => s + Buffer.byteLength(c), 0), 0) / 1e6
    : bytes.length / 1e6;
  // Each child loads only its own contender's code.
  const nosso = tarefa.endsWith("nosso");
  const XLSX = nosso ? null : await import("xlsx");
  const { escreverXlsx } = await import("../core/exportacao");
  const { lerXlsx } = await import("../core/importacao");
  const antesBytes = process.memoryUsage().rss;
  let melhor = Infinity;
  let conferencia = "";
  let lidas: readonly (readonly unknown[])[] = [];
  let escrito: Uint8Array = new Uint8Array(0);
  for (let r = 0; r < REPETICOES; r++) {
    const inicio = performance.now();
    switch (tarefa) {
      case "escrever-nosso":
        escrito = escreverXlsx(linhas, "Dados");
        conferencia = `${escrito.length} bytes`;
        break;
      case "escrever-sheetjs": {
        if (!XLSX) throw new Error("SheetJS missing");
        const livro = XLSX.utils.book_new();
        XLSX.utils.book_append_sheet(livro, XLSX.utils.aoa_to_sheet(linhas), "Dados");
        conferencia = `${(XLSX.write(livro, { type: "array", bookType: "xlsx" }) as ArrayBuffer).byteLength} bytes`;
        break;
      }
      case "ler-nosso": {
        const tabela = await lerXlsx(bytes, "livro.xlsx");
        lidas = tabela.linhas;
        conferencia = `${tabela.linhas.length}×${tabela.linhas[0]?.length}, B2=${tabela.linhas[1]?.[1]}`;
        break;
      }
      case "ler-sheetjs": {
        if (!XLSX) throw new Error("SheetJS missing");
        const livro = XLSX.read(bytes, { type: "array" });
        const linhasLidas = XLSX.utils.sheet_to_json<string[]>(livro.Sheets[livro.SheetNames[0]], {
          header: 1,
          defval: "",
          blankrows: true,
        });
        lidas = linhasLidas;
        conferencia = `${linhasLidas.length}×${linhasLidas[0]?.length}, B2=${linhasLidas[1]?.[1]}`;
        break;
      }
    }
    melhor = Math.min(melhor, (performance.now() - inicio) / 1000);
  }
  const picoBytes = process.resourceUsage().maxRSS * 1024;
  // Our workbook, read back, holds exactly the rows written (checked after the timing).
  if (tarefa === "escrever-nosso") {
    const relidas = (await lerXlsx(escrito, "livro.xlsx")).linhas;
    const iguais =
      relidas.length === linhas.length &&
      relidas.every((linha, i) => linha.join("\t") === linhas[i].join("\t"));
    if (!iguais) throw new Error("the written workbook does not read back as the rows written");
    conferencia += ", read back: the same rows";
  }
  return {
    segundos: melhor,
    picoBytes,
    antesBytes,
    mbEntrada,
    conferencia,
    resumo: escrever ? undefined : resumir(lidas),
  };
}

function emFilho(tarefa: Tarefa): Medida {
  const resultado = spawnSync(
    process.execPath,
    [...process.execArgv, fileURLToPath(import.meta.url), "--filho", tarefa],
    {
      encoding: "utf-8",
      maxBuffer: 1 << 20,
    },
  );
  if (resultado.status !== 0) throw new Error(`${tarefa} failed: ${resultado.stderr}`);
  return JSON.parse(resultado.stdout.trim().split("\n").pop()!) as Medida;
}

const mb = (bytes: number) => `${(bytes / 1048576).toFixed(0)} MiB`;

function linha(nome: string, m: Medida): string {
  return (
    `  ${nome.padEnd(9)} ${m.segundos.toFixed(3).padStart(7)} s  ${(m.mbEntrada / m.segundos).toFixed(1).padStart(7)} MB/s` +
    `  peak ${mb(m.picoBytes).padStart(8)} (+${mb(m.picoBytes - m.antesBytes)} over the loaded input)  ${m.conferencia}`
  );
}

async function principal(): Promise<void> {
  garantirLivro();
  console.log(
    `Workbooks of ${LINHAS} rows × ${COLUNAS} columns; best of ${REPETICOES} times; memory = the process's peak RSS`,
  );

  const escNosso = emFilho("escrever-nosso");
  const escSheet = emFilho("escrever-sheetjs");
  console.log(`escreverXlsx (MB/s of cell text):`);
  console.log(linha("ravoQT", escNosso));
  console.log(linha("SheetJS", escSheet));
  const razaoEscrita = escSheet.segundos / escNosso.segundos;
  console.log(
    `  ${razaoEscrita.toFixed(1)}× faster than SheetJS (goal ≥ 20×): ${razaoEscrita >= 20 ? "met" : "NOT met"}`,
  );

  const lerNosso = emFilho("ler-nosso");
  const lerSheet = emFilho("ler-sheetjs");
  console.log(
    `lerXlsx of ${livroOpenpyxl} (${(statSync(livroOpenpyxl).size / 1e6).toFixed(1)} MB, MB/s of the file):`,
  );
  console.log(linha("ravoQT", lerNosso));
  console.log(linha("SheetJS", lerSheet));
  const razaoLeitura = lerSheet.segundos / lerNosso.segundos;
  const razaoMemoria = lerNosso.picoBytes / lerSheet.picoBytes;
  console.log(
    `  ${razaoLeitura.toFixed(1)}× faster (goal ≥ 5×): ${razaoLeitura >= 5 ? "met" : "NOT met"}; ` +
      `peak ${(razaoMemoria * 100).toFixed(0)}% of SheetJS's (goal ≤ 35%): ${razaoMemoria <= 0.35 ? "met" : "NOT met"}`,
  );
  const iguais = lerNosso.resumo === lerSheet.resumo;
  console.log(`  same cells as SheetJS: ${iguais ? "yes" : "NO"} (digest ${lerNosso.resumo})`);
  if (!iguais) throw new Error(`the readings differ: ${lerNosso.resumo} ≠ ${lerSheet.resumo}`);
}

if (process.argv[2] === "--filho") {
  console.log(JSON.stringify(await medir(process.argv[3] as Tarefa)));
} else {
  await principal();
}
