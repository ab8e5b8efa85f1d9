// What fills the window: the waiting screen, or the grid built from the latest content.
// Content arrives as host entries (events and the pending one), pastes and dropped files.

import { useCallback, useEffect, useMemo, useState } from "react";
import { flushSync } from "react-dom";
import {
  abrirFicheiro,
  criarGrelha,
  eErroLimite,
  ErroLimite,
  grelhaDeFicheiros,
  limites,
  type Grelha,
} from "../core";
import { aquecer } from "./aquecer";
import { EcraEspera } from "./EcraEspera";
import { Pilula } from "./Fixo";
import { avisoDaFalha, estadoDeEntrada, ficheiroAceite, type EstadoVista } from "./estadoVista";
import {
  dentroDaJanela,
  esconderJanela,
  ouvirAquecimento,
  ouvirCaptura,
  ouvirEntradas,
  ouvirLargados,
  pedirFicheiro,
  pedirFicheirosCopiados,
  pedirListagem,
  plataforma,
  type Entrada,
} from "./ponte";
import { manterQuadros, pararQuadros } from "./quadros";
import { escolherTextos } from "./textos";
import { pareceFicheiros } from "./uris";
import { VistaGrelha } from "./VistaGrelha";

/** The browser's language tag, read once when the page loads. */
const idioma = typeof navigator === "undefined" ? undefined : navigator.language;
const textos = escolherTextos(idioma, plataforma);

async function lerFicheiroLocal(f: File) {
  // A text file past its bound is refused by its size, before its bytes are read at all.
  if (!/\.xlsx$/i.test(f.name) && f.size > limites.texto)
    throw new ErroLimite("texto", limites.texto);
  return abrirFicheiro(f.name, new Uint8Array(await f.arrayBuffer()));
}

aquecer(textos);

// Drawn once, off screen, when the shell asks (see ouvirAquecimento).
const grelhaEnsaio = criarGrelha(
  {
    linhas: [
      ["Ação", "1"],
      ["Pão de ló", "2"],
    ],
    titulos: ["Nome", "Valor"],
  },
  textos,
);
const semAcao = () => {};

// A capture's longest road, from the press to its entry: its waits (under a second) and the bound
// of its clipboard read (3 s).
const capturaMaximaMs = 4000;

export function VistaAplicacao() {
  const [estado, setEstado] = useState<EstadoVista>({ k: "espera" });
  const [primeiraLinhaTitulos, setPrimeiraLinhaTitulos] = useState(false);
  const [ensaio, setEnsaio] = useState(false);
  const [, setLimpeza] = useState(0);

  // The sample grid is committed at once, drawn in the next frames and taken away again after
  // two of them; the shell waits for those frames before it unmaps the window.
  useEffect(
    () =>
      ouvirAquecimento(() => {
        flushSync(() => setEnsaio(true));
        requestAnimationFrame(() => requestAnimationFrame(() => setEnsaio(false)));
      }),
    [],
  );

  // Entries are not queued: each is handled as it arrives, and the state set last wins.
  const aplicarEntrada = useCallback((e: Entrada) => {
    setPrimeiraLinhaTitulos(false);
    try {
      const proximo = estadoDeEntrada(e, pedirFicheiro);
      if (proximo instanceof Promise) {
        proximo.then(
          (s) => setEstado(s),
          (falha) => setEstado({ k: "espera", aviso: avisoDaFalha(falha, textos) }),
        );
      } else setEstado(proximo);
    } catch (falha) {
      setEstado({ k: "espera", aviso: avisoDaFalha(falha, textos) });
    }
  }, []);

  // Entries from the host: subscribed once, then the pending entry is asked for. An entry is
  // committed in the task that brings it, so that the next frame already draws it. While a
  // capture is under way the frames keep running, for its entry to be drawn at the next one.
  useEffect(() => {
    let ativo = true;
    const largar = ouvirEntradas((e) => {
      if (!ativo) return;
      flushSync(() => aplicarEntrada(e));
      pararQuadros();
    });
    const largarCaptura = ouvirCaptura(() => manterQuadros(capturaMaximaMs));
    return () => {
      ativo = false;
      largar();
      largarCaptura();
      pararQuadros();
    };
  }, [aplicarEntrada]);

  // Pastes and drops anywhere on the page. A file that cannot be read changes nothing; one
  // refused for its size says so.
  useEffect(() => {
    let ativo = true;
    const abrir = (f: File) => {
      lerFicheiroLocal(f).then(
        (b) => {
          if (ativo) setEstado({ k: "bruta", b });
        },
        (falha) => {
          if (ativo && eErroLimite(falha))
            setEstado({ k: "espera", aviso: avisoDaFalha(falha, textos) });
        },
      );
    };
    // Inside the host window the web view hands over a file manager's files as their addresses
    // only (no File): the host reads them.
    const abrirCaminho = (caminho: string) => {
      const nome = caminho.slice(caminho.lastIndexOf("/") + 1);
      pedirFicheiro(caminho)
        .then((bytes) => abrirFicheiro(nome, bytes))
        .then(
          (b) => {
            if (ativo) setEstado({ k: "bruta", b });
          },
          (falha) => {
            if (ativo && eErroLimite(falha))
              setEstado({ k: "espera", aviso: avisoDaFalha(falha, textos) });
          },
        );
    };
    const colar = (e: ClipboardEvent) => {
      const dados = e.clipboardData;
      if (!dados) return;
      const ficheiro = Array.from(dados.files ?? []).find((f) => ficheiroAceite(f.name));
      if (ficheiro) {
        e.preventDefault();
        abrir(ficheiro);
        return;
      }
      const html = dados.getData("text/html");
      const texto = dados.getData("text/plain");
      const entrada: Entrada =
        html !== "" ? { tipo: "clipboard", html, texto } : { tipo: "clipboard", texto };
      // A file manager's copy reaches the page as its paths in text at most: inside the host
      // window the host reads the files off the clipboard, and the first data file opens.
      if (dentroDaJanela && pareceFicheiros(html, texto)) {
        if (html !== "" || texto !== "") e.preventDefault();
        pedirFicheirosCopiados().then(
          (caminhos) => {
            const caminho = caminhos.find((c) => ficheiroAceite(c));
            if (caminho !== undefined) abrirCaminho(caminho);
            else if ((html !== "" || texto !== "") && ativo) aplicarEntrada(entrada);
          },
          () => {
            if ((html !== "" || texto !== "") && ativo) aplicarEntrada(entrada);
          },
        );
        return;
      }
      if (html === "" && texto === "") return;
      e.preventDefault();
      aplicarEntrada(entrada);
    };
    const sobre = (e: DragEvent) => e.preventDefault();
    const largar = (e: DragEvent) => {
      e.preventDefault();
      const ficheiro = e.dataTransfer?.files?.[0];
      if (ficheiro) abrir(ficheiro);
    };
    // The first file a file manager dropped, as the shell read it off the drop.
    const largarHost = ouvirLargados(([caminho]) => {
      if (caminho !== undefined) abrirCaminho(caminho);
    });
    document.addEventListener("paste", colar);
    document.addEventListener("dragover", sobre);
    document.addEventListener("drop", largar);
    return () => {
      ativo = false;
      largarHost();
      document.removeEventListener("paste", colar);
      document.removeEventListener("dragover", sobre);
      document.removeEventListener("drop", largar);
    };
  }, [aplicarEntrada]);

  const grelha = useMemo((): Grelha | string | null => {
    try {
      if (estado.k === "ficheiros") return grelhaDeFicheiros(estado.itens, textos);
      if (estado.k === "bruta") return criarGrelha(estado.b, textos, primeiraLinhaTitulos);
    } catch (falha) {
      // A table too large to lay out is refused like one too large to read.
      if (eErroLimite(falha)) return avisoDaFalha(falha, textos);
      throw falha;
    }
    return null;
  }, [estado, primeiraLinhaTitulos]);

  if (estado.k === "espera" || grelha === null || typeof grelha === "string") {
    const aviso =
      typeof grelha === "string" ? grelha : estado.k === "espera" ? estado.aviso : undefined;
    const espera = <EcraEspera aviso={aviso} textos={textos} />;
    if (!ensaio) return espera;
    return (
      <>
        {espera}
        <div className="ensaio" aria-hidden="true" inert>
          <VistaGrelha grelha={grelhaEnsaio} aoFechar={semAcao} idioma={idioma} modo="janela" />
        </div>
      </>
    );
  }

  const fecharGrelha = () => {
    // React keeps the state this view had before its last render beside the current one: after
    // one render the closed grid (its rows, the listing) is still reachable from there, and the
    // host's collection of the hidden page would free nothing. A second render overwrites it.
    flushSync(() => setEstado({ k: "espera" }));
    setLimpeza((n) => n + 1);
    if (dentroDaJanela) esconderJanela();
  };

  let extra = null;
  if (estado.k === "bruta" && estado.b.titulos == null) {
    extra = (
      <Pilula
        texto={textos.primeiraTitulos}
        premida={primeiraLinhaTitulos}
        aoClicar={() => setPrimeiraLinhaTitulos((v) => !v)}
      />
    );
  } else if (estado.k === "ficheiros" && estado.pastas.length > 0) {
    const { pastas, subpastas, cortado } = estado;
    extra = (
      <>
        <Pilula
          texto={textos.subpastas}
          premida={subpastas}
          aoClicar={() => {
            pedirListagem(pastas, !subpastas).then(
              (e) => aplicarEntrada(e),
              () => {},
            );
          }}
        />
        {cortado ? <span className="cortado">{textos.cortado}</span> : null}
      </>
    );
  }

  return (
    <VistaGrelha
      grelha={grelha}
      aoFechar={fecharGrelha}
      idioma={idioma}
      modo="janela"
      extra={extra}
    />
  );
}
