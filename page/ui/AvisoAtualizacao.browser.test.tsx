// The update card's rules over time: later checks, "not now", and final states.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Atualizacao } from "./atualizacao";
import { AvisoAtualizacao } from "./AvisoAtualizacao";
import { textosAtualizacao } from "./textos";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const seisHoras = 21_600_000;
let raiz: Root | undefined;
let caixa: HTMLDivElement | undefined;

afterEach(() => {
  act(() => raiz?.unmount());
  caixa?.remove();
  vi.useRealTimers();
});

function oferta(para: string, instalar: Atualizacao["instalar"] = async () => {}): Atualizacao {
  return { de: "0.2.1", para, instalar };
}

async function montar(respostas: (Atualizacao | null | "falha")[]) {
  vi.useFakeTimers();
  const procurar = vi.fn(async () => {
    const r = respostas.length > 1 ? respostas.shift()! : respostas[0];
    if (r === "falha") throw new Error("rede");
    return r;
  });
  caixa = document.createElement("div");
  document.body.append(caixa);
  raiz = createRoot(caixa);
  await act(async () => {
    raiz!.render(<AvisoAtualizacao ativo procurar={procurar} textos={textosAtualizacao.pt} />);
  });
  return procurar;
}

const proximaVerificacao = () => act(async () => vi.advanceTimersByTimeAsync(seisHoras));
const titulo = () => caixa!.querySelector(".aviso-titulo")?.textContent ?? null;
const botao = (texto: string) =>
  Array.from(caixa!.querySelectorAll("button")).find((b) => b.textContent === texto)!;

describe("AvisoAtualizacao", () => {
  it("not now hides an offer until a different version comes; a check with none keeps it", async () => {
    const procurar = await montar([oferta("0.3.0"), null, oferta("0.3.0"), oferta("0.3.1")]);
    expect(titulo()).toBe("ravoQT 0.3.0 disponível");
    await proximaVerificacao();
    expect(titulo()).toBe("ravoQT 0.3.0 disponível");
    await act(async () => botao("Agora não").click());
    expect(titulo()).toBeNull();
    await proximaVerificacao();
    expect(titulo()).toBeNull();
    await proximaVerificacao();
    expect(titulo()).toBe("ravoQT 0.3.1 disponível");
    expect(procurar).toHaveBeenCalledTimes(4);
  });

  it("a failed install is final: later offers do not replace it", async () => {
    await montar([oferta("0.3.0", () => Promise.reject(new Error("x"))), "falha", oferta("0.4.0")]);
    await act(async () => botao("Instalar e reiniciar").click());
    expect(caixa!.querySelector(".aviso-falhou")?.textContent).toBe(textosAtualizacao.pt.falhou);
    await proximaVerificacao();
    await proximaVerificacao();
    expect(titulo()).toBe("ravoQT 0.3.0 disponível");
    expect(caixa!.querySelector(".aviso-falhou")).not.toBeNull();
    expect(caixa!.querySelector("button")).toBeNull();
  });

  it("a failed check shows nothing; a download without a total shows no percentage", async () => {
    let progresso: ((p: number | null) => void) | undefined;
    await montar(["falha", oferta("0.3.0", (p) => ((progresso = p), new Promise(() => {})))]);
    expect(titulo()).toBeNull();
    await proximaVerificacao();
    await act(async () => botao("Instalar e reiniciar").click());
    await act(async () => progresso!(null));
    expect(caixa!.querySelector(".aviso-linha")?.textContent).toBe("A descarregar…");
    expect(caixa!.querySelector(".aviso-notas")).toBeNull();
  });
});
