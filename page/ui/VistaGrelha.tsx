// The grid view: a header, the toolbar, the table and a status line. It draws and dispatches:
// gestures go through the selection machine (selecao.ts), messages through their ordering
// (mensagens.ts); what is copied and exported comes from the table core.

import {
  useCallback,
  useEffect,
  useEffectEvent,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import {
  escreverXlsx,
  extrairBloco,
  intervaloTudo,
  linhasExportacao,
  nomeExportacao,
  tipoXlsx,
  type Grelha,
  type Intervalo,
  type Opcoes,
} from "../core";
import { BarraGrelha } from "./BarraGrelha";
import { escreverCopia } from "./clipboard";
import { useCopiaPronta } from "./copiaPronta";
import { descarregar } from "./descarregar";
import { Marca } from "./Marca";
import {
  copiaIniciada,
  copiaTerminada,
  duracaoMensagem,
  exportacaoFeita,
  mensagemDaCopia,
  mensagemDaExportacao,
  mensagemDaExportacaoFalhada,
  mensagensIniciais,
  relogioTerminado,
  type EstadoMensagens,
  type Mensagem,
} from "./mensagens";
import { guardarOpcoes, lerOpcoes } from "./opcoes";
import { dentroDaJanela, guardarTransferencia, textoDaFalha } from "./ponte";
import {
  passoSelecao,
  resumirSelecao,
  selecaoInicial,
  type Celula,
  type EstadoSelecao,
  type Gesto,
  type Passo,
} from "./selecao";
import { TabelaGrelha, type Premir, type TeclaCursor } from "./TabelaGrelha";
import { escolherTextos } from "./textos";

export type { Mensagem };

export interface PropsVistaGrelha {
  grelha: Grelha;
  aoFechar: () => void;
  idioma?: string;
  modo?: "modal" | "janela";
  extra?: ReactNode;
}

function emCampo(alvo: EventTarget | null): boolean {
  return alvo instanceof Element && alvo.closest("input, select, textarea") !== null;
}

function haTextoSelecionado(): boolean {
  const s = typeof window.getSelection === "function" ? window.getSelection() : null;
  return !!s && !s.isCollapsed && s.toString() !== "";
}

export function VistaGrelha({ grelha, aoFechar, idioma, modo = "modal", extra }: PropsVistaGrelha) {
  const t = useMemo(() => escolherTextos(idioma), [idioma]);
  const [opcoes, setOpcoes] = useState<Opcoes>(() => lerOpcoes());
  // Both machines live in refs, read and advanced synchronously by events that may come
  // several to a frame; their visible parts are mirrored into state for drawing.
  const gestos = useRef<EstadoSelecao>(selecaoInicial);
  const [selecao, setSelecao] = useState<readonly Intervalo[]>(selecaoInicial.selecao);
  const [cursor, setCursor] = useState<Celula | null>(selecaoInicial.cursor);
  const quadro = useRef<EstadoMensagens>(mensagensIniciais);
  const [mensagem, setMensagem] = useState<Mensagem | null>(null);
  const relogio = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const vivo = useRef(false);
  const premidoNoFundo = useRef(false);

  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
      clearTimeout(relogio.current);
    };
  }, []);

  const despachar = useCallback((g: Gesto): Passo => {
    const p = passoSelecao(gestos.current, g);
    if (p.estado !== gestos.current) {
      gestos.current = p.estado;
      setSelecao(p.estado.selecao);
      setCursor(p.estado.cursor);
    }
    return p;
  }, []);

  const mostrar = (e: EstadoMensagens) => {
    quadro.current = e;
    setMensagem(e.mensagem);
  };

  const nLinhas = grelha.linhas.length;
  const nColunas = grelha.colunas.length;
  const resumo = useMemo(
    () => resumirSelecao(selecao, nLinhas, nColunas),
    [selecao, nLinhas, nColunas],
  );

  // A grid of another size keeps the selection, cut to its bounds (before it is drawn).
  useLayoutEffect(() => {
    despachar({ k: "limitar", linhas: nLinhas, colunas: nColunas });
  }, [despachar, nLinhas, nColunas]);

  const copiaDe = useCopiaPronta(grelha, selecao, opcoes);

  const copiar = (lista: Intervalo[]) => {
    if (lista.length === 0 || nLinhas === 0) return;
    const { copia, corpo } = copiaDe(lista);
    const forma = opcoes.forma;
    const inicio = copiaIniciada(quadro.current);
    quadro.current = inicio.estado;
    // Sent before the selection is drawn anew: the copy leaves first.
    const escrita = escreverCopia(copia.texto, copia.html, corpo);
    despachar({ k: "definir", selecao: lista });
    void escrita.then((ok) => {
      if (!vivo.current) return;
      const fim = copiaTerminada(quadro.current, inicio.acao, mensagemDaCopia(copia, ok, forma, t));
      mostrar(fim.estado);
      if (fim.relogio) {
        clearTimeout(relogio.current);
        relogio.current = setTimeout(() => {
          if (vivo.current) mostrar(relogioTerminado(quadro.current));
        }, duracaoMensagem);
      }
    });
  };

  const exportar = (lista: readonly Intervalo[]) => {
    const linhas = linhasExportacao(extrairBloco(grelha, lista), opcoes.caixa);
    const bytes = escreverXlsx(linhas, grelha.nome !== undefined ? grelha.nome : "ravoQT");
    const nome = nomeExportacao(grelha.nome, new Date());
    if (!dentroDaJanela) {
      descarregar(bytes, nome, tipoXlsx);
      mostrar(exportacaoFeita(quadro.current, mensagemDaExportacao(linhas.length, t)));
      return;
    }
    // Inside the host window the host writes the file and says so once it is on disk.
    const feita = (m: Mensagem) => {
      if (vivo.current) mostrar(exportacaoFeita(quadro.current, m));
    };
    guardarTransferencia(nome, bytes).then(
      (caminho) => {
        if (caminho === null) descarregar(bytes, nome, tipoXlsx);
        feita(mensagemDaExportacao(linhas.length, t, caminho ?? undefined));
      },
      (razao: unknown) => feita(mensagemDaExportacaoFalhada(textoDaFalha(razao), t)),
    );
  };

  const mudarOpcoes = (mudanca: Partial<Opcoes>) => {
    const novas = { ...opcoes, ...mudanca };
    guardarOpcoes(novas);
    setOpcoes(novas);
  };

  const agir = (p: Passo) => {
    if (p.efeito?.k === "copiar") copiar(p.efeito.lista);
    else if (p.efeito?.k === "fechar") aoFechar();
  };

  const aoPremir = (i: number, j: number, e: Premir) => {
    despachar({
      k: "premir",
      linha: i,
      coluna: j,
      botao: e.button,
      ponteiro: e.pointerType,
      ctrl: e.ctrlKey || e.metaKey,
      shift: e.shiftKey,
    });
  };
  const aoEntrar = useCallback(
    (i: number, j: number) => void despachar({ k: "entrar", linha: i, coluna: j }),
    [despachar],
  );
  const arrastando = useCallback(() => gestos.current.arrasto !== null, []);
  const aoFocar = () => void despachar({ k: "focar", linhas: nLinhas, colunas: nColunas });
  const aoTeclaCursor = (e: TeclaCursor, pagina: number): Celula | null => {
    const p = despachar({
      k: "cursor",
      tecla: e.key,
      ctrl: e.ctrlKey || e.metaKey,
      shift: e.shiftKey,
      alt: e.altKey,
      linhas: nLinhas,
      colunas: nColunas,
      pagina,
    });
    if (p.cancelar) e.preventDefault();
    agir(p);
    return p.cancelar ? p.estado.cursor : null;
  };

  const documento = useEffectEvent((e: Event) => {
    if (e.type === "pointerup") agir(despachar({ k: "largar" }));
    else if (e.type === "pointercancel") despachar({ k: "cancelar" });
    else if (e instanceof KeyboardEvent) {
      const p = despachar({
        k: "tecla",
        tecla: e.key,
        codigo: e.code ?? "",
        ctrl: e.ctrlKey || e.metaKey,
        emCampo: emCampo(e.target),
        textoSelecionado: (e.ctrlKey || e.metaKey) && haTextoSelecionado(),
        tudo: intervaloTudo(grelha),
      });
      if (p.cancelar) e.preventDefault();
      agir(p);
    }
  });

  useEffect(() => {
    const ouvir = (e: Event) => documento(e);
    const tipos = ["pointerup", "pointercancel", "keydown"] as const;
    for (const tipo of tipos) document.addEventListener(tipo, ouvir);
    return () => {
      for (const tipo of tipos) document.removeEventListener(tipo, ouvir);
    };
  }, []);

  const modal = modo !== "janela";
  const nome = typeof grelha.nome === "string" && grelha.nome !== "" ? `${grelha.nome} · ` : "";

  const vista = (
    <section
      className={modal ? "grelha grelha-modal" : "grelha grelha-janela"}
      role="dialog"
      aria-label={t.titulo}
      aria-modal={modal ? true : undefined}
    >
      <header className="grelha-cabecalho">
        <h2 className="grelha-marca">
          <Marca />
        </h2>
        <span className="grelha-info">
          {nome}
          {t.dimensao(nLinhas, nColunas)}
        </span>
        <button
          type="button"
          className="grelha-fechar"
          aria-label={t.fechar}
          title={t.fechar}
          onClick={aoFechar}
        >
          ✕
        </button>
      </header>
      <BarraGrelha
        textos={t}
        opcoes={opcoes}
        contagem={resumo.temSelecao ? resumo.contagem : 0}
        contagemMaxima={nLinhas * nColunas}
        temLinhas={nLinhas > 0}
        aoCopiarSelecao={() => copiar([...selecao])}
        aoCopiarTudo={() => copiar([intervaloTudo(grelha)])}
        aoExportar={() => exportar(resumo.temSelecao ? selecao : [intervaloTudo(grelha)])}
        aoMudar={mudarOpcoes}
        extra={extra}
      />
      <TabelaGrelha
        grelha={grelha}
        textos={t}
        selecao={selecao}
        cursor={cursor}
        linhasCheias={resumo.linhasCheias}
        colunasCheias={resumo.colunasCheias}
        aoCopiar={copiar}
        aoPremir={aoPremir}
        aoEntrar={aoEntrar}
        aoTocar={(i, j) => agir(despachar({ k: "tocar", linha: i, coluna: j }))}
        arrastando={arrastando}
        aoFocar={aoFocar}
        aoTeclaCursor={aoTeclaCursor}
      />
      <div className="grelha-estado" role="status" aria-live="polite">
        {mensagem ? (
          <div className="estado-mensagem">
            <p className={mensagem.ok ? "estado-ok" : "estado-falha"}>
              {mensagem.ok ? `✓ ${mensagem.texto}` : mensagem.texto}
            </p>
            {mensagem.previa !== undefined ? (
              // Shown, not read out: the message says what was copied.
              <pre className="estado-previa" aria-hidden="true">
                {mensagem.previa}
              </pre>
            ) : null}
          </div>
        ) : (
          <p className="estado-dica">{t.dica}</p>
        )}
      </div>
    </section>
  );

  if (!modal) return vista;
  return (
    <div
      className="grelha-camada"
      // Only a press that began on the backdrop closes: a drag from the card that ends out
      // there makes the browser click the backdrop too.
      onPointerDown={(e) => {
        premidoNoFundo.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && premidoNoFundo.current) aoFechar();
      }}
    >
      {vista}
    </div>
  );
}
