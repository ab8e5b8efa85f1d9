import { describe, expect, it } from "vitest";
import { instalarAtualizacao, medidorProgresso, procurarAtualizacao } from "./atualizacao";
import type { EventoAtualizacao } from "./ponte";

function percentagens(eventos: EventoAtualizacao[]): (number | null)[] {
  const vistos: (number | null)[] = [];
  const medir = medidorProgresso((p) => vistos.push(p));
  eventos.forEach(medir);
  return vistos;
}

describe("download progress", () => {
  it.each([
    ["1 000 bytes in 333, 333, 334", 1000, [333, 333, 334], [0, 33, 67, 100]],
    ["chunks beyond the total stop at 100", 1000, [600, 600], [0, 60, 100]],
    ["halves round upwards", 200, [1], [0, 1]],
    ["no total: nothing but the start", null, [500, 500], [null]],
  ])("%s", (_, tamanho, pedacos, esperado) => {
    const eventos: EventoAtualizacao[] = [{ evento: "Started", tamanho }];
    for (const bytes of pedacos) eventos.push({ evento: "Progress", bytes });
    eventos.push({ evento: "Finished" });
    expect(percentagens(eventos)).toEqual(esperado);
  });
});

describe("install and check", () => {
  it("restarts only after the download, and a failed restart fails the install", async () => {
    const ordem: string[] = [];
    await instalarAtualizacao(() => {}, {
      descarregar: async (r) => {
        r({ evento: "Started", tamanho: 10 });
        ordem.push("descarregar");
      },
      reiniciar: async () => {
        ordem.push("reiniciar");
      },
    });
    expect(ordem).toEqual(["descarregar", "reiniciar"]);
    await expect(
      instalarAtualizacao(() => {}, {
        descarregar: async () => {},
        reiniciar: () => Promise.reject("sem processo"),
      }),
    ).rejects.toBe("sem processo");
  });

  it("turns the updater's answer into an offer; none stays none", async () => {
    expect(await procurarAtualizacao(async () => null)).toBeNull();
    const u = await procurarAtualizacao(async () => ({
      versaoAtual: "0.2.1",
      versao: "0.3.0",
      notas: null,
    }));
    expect(u).toMatchObject({ de: "0.2.1", para: "0.3.0" });
    expect(u && "notas" in u).toBe(false);
    await expect(procurarAtualizacao(() => Promise.reject("rede"))).rejects.toBe("rede");
  });
});
