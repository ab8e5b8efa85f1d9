// The bridge inside a (fake) host window: subscribe first, ask second, and never a late answer
// after the unsubscribe.
import { afterEach, describe, expect, it, vi } from "vitest";

type Receptor = (p: unknown) => void;

function hostFalso(respostas: Record<string, () => Promise<unknown>>, ouvirAtrasado = false) {
  const registo: string[] = [];
  const ouvintes = new Map<string, Receptor>();
  return {
    registo,
    emitir: (e: string, p: unknown) => ouvintes.get(e)?.(p),
    ponte: {
      invocar: (nome: string) => {
        registo.push(`invocar ${nome}`);
        return respostas[nome]?.() ?? Promise.resolve(null);
      },
      ouvir: (evento: string, r: Receptor) => {
        registo.push(`ouvir ${evento}`);
        ouvintes.set(evento, r);
        const largar = () => {
          registo.push(`largar ${evento}`);
          ouvintes.delete(evento);
        };
        return ouvirAtrasado
          ? new Promise<() => void>((ok) => setTimeout(() => ok(largar), 5))
          : largar;
      },
    },
  };
}

async function carregar(host: ReturnType<typeof hostFalso>) {
  vi.resetModules();
  vi.stubGlobal("window", { __RAVOQT__: host.ponte });
  return import("./ponte");
}

afterEach(() => vi.unstubAllGlobals());

describe("ouvirEntradas", () => {
  it("subscribes, then asks, and passes a pending entry and later events", async () => {
    const entrada = { tipo: "nada", motivo: "x" };
    const host = hostFalso({ entrada_inicial: async () => entrada });
    const ponte = await carregar(host);
    expect(ponte.dentroDaJanela).toBe(true);
    const vistas: unknown[] = [];
    const largar = ponte.ouvirEntradas((e) => vistas.push(e));
    await vi.waitFor(() => expect(vistas).toHaveLength(1));
    expect(host.registo).toEqual(["ouvir ravoqt:entrada", "invocar entrada_inicial"]);
    host.emitir("ravoqt:entrada", { tipo: "nada", motivo: "y" });
    expect(vistas).toHaveLength(2);
    largar();
    host.emitir("ravoqt:entrada", { tipo: "nada", motivo: "z" });
    expect(vistas).toHaveLength(2);
  });

  it("an unsubscribe before the subscription completes drops it and asks nothing", async () => {
    const host = hostFalso({ entrada_inicial: async () => ({ tipo: "nada", motivo: "x" }) }, true);
    const ponte = await carregar(host);
    const vistas: unknown[] = [];
    ponte.ouvirEntradas((e) => vistas.push(e))();
    await new Promise((r) => setTimeout(r, 20));
    expect(host.registo).toEqual(["ouvir ravoqt:entrada", "largar ravoqt:entrada"]);
    expect(vistas).toEqual([]);
  });

  it("the shortcut label is passed unchanged; a null pending entry is not", async () => {
    const host = hostFalso({ atalho_ativo: async () => "Ctrl+Shift+Alt+C" });
    const ponte = await carregar(host);
    const rotulos: string[] = [];
    const entradas: unknown[] = [];
    ponte.ouvirAtalho((r) => rotulos.push(r));
    ponte.ouvirEntradas((e) => entradas.push(e));
    await vi.waitFor(() => expect(rotulos).toEqual(["Ctrl+Shift+Alt+C"]));
    await new Promise((r) => setTimeout(r, 5));
    expect(entradas).toEqual([]);
  });
});

describe("commands", () => {
  it("rejects with the host's text, reads bytes, and refuses a Blob", async () => {
    const host = hostFalso({
      ler_ficheiro: async () => new Uint8Array([1, 2, 3]).buffer,
      listar: () => Promise.reject(new Error("/x: sem acesso (os error 13)")),
    });
    const ponte = await carregar(host);
    expect(Array.from(await ponte.pedirFicheiro("/a"))).toEqual([1, 2, 3]);
    await expect(ponte.pedirListagem(["/x"], true)).rejects.toBe("/x: sem acesso (os error 13)");
    await expect(ponte.invocar("listar", new Blob(["x"]) as never)).rejects.toMatch(/Blob/);
  });

  it("outside the host window nothing is subscribed and commands fail", async () => {
    vi.resetModules();
    vi.stubGlobal("window", {});
    const ponte = await import("./ponte");
    expect(ponte.dentroDaJanela).toBe(false);
    expect(() => ponte.ouvirEntradas(() => {})()).not.toThrow();
    await expect(ponte.invocar("esconder")).rejects.toBeDefined();
  });
});
