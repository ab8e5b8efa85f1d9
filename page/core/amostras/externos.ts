// Test helpers that drive the real tools the workbook and archive tests check against.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** Debian's interpreter, where python3-openpyxl lives (a PATH python may lack it). */
export const PYTHON = "/usr/bin/python3";

/** A temporary folder, with helpers to read and write its files; `apagar` removes it. */
export function pastaTemporaria() {
  const caminho = mkdtempSync(join(tmpdir(), "ravoqt-"));
  return {
    caminho,
    em: (nome: string) => join(caminho, nome),
    ler: (nome: string) => new Uint8Array(readFileSync(join(caminho, nome))),
    escrever: (nome: string, dados: Uint8Array | string) =>
      writeFileSync(join(caminho, nome), dados),
    apagar: () => rmSync(caminho, { recursive: true, force: true }),
  };
}

/** Runs a Python script with arguments; answers its standard output. */
export function python(script: string, ...args: string[]): string {
  return execFileSync(PYTHON, ["-c", script, ...args], { encoding: "utf-8", timeout: 120_000 });
}

/** Runs a command; answers its standard output. */
export function executar(comando: string, args: string[], cwd?: string): string {
  return execFileSync(comando, args, { encoding: "utf-8", cwd, timeout: 120_000 });
}
