// The update card in the bottom right corner. It checks at once and then every six hours,
// only inside the host window; an ordinary browser never sees it.

import { useEffect, useRef, useState } from "react";
import {
  periodoVerificacao,
  procurarAtualizacao,
  type Atualizacao,
  type EstadoAtualizacao,
} from "./atualizacao";
import { dentroDaJanela } from "./ponte";
import { escolherTextosAtualizacao, type TextosAtualizacao } from "./textos";

export interface PropsAvisoAtualizacao {
  /** Whether checks run; the host window is the only place where they can. */
  ativo?: boolean;
  /** The check; the updater's by default. */
  procurar?: () => Promise<Atualizacao | null>;
  /** The text table; chosen from the browser's language by default. */
  textos?: TextosAtualizacao;
}

const textosPadrao = escolherTextosAtualizacao(
  typeof navigator === "undefined" ? undefined : navigator.language,
);

export function AvisoAtualizacao({
  ativo = dentroDaJanela,
  procurar = procurarAtualizacao,
  textos = textosPadrao,
}: PropsAvisoAtualizacao) {
  const [estado, setEstado] = useState<EstadoAtualizacao>({ k: "nada" });
  const [versaoAdiada, setVersaoAdiada] = useState<string | null>(null);
  const vivo = useRef(true);

  useEffect(() => {
    vivo.current = true;
    if (!ativo) return;
    let montado = true;
    const verificar = () => {
      procurar().then(
        (u) => {
          if (!montado || !u) return;
          // A newer offer replaces an older one; a download or its outcome is left alone.
          setEstado((s) => (s.k === "nada" || s.k === "ha" ? { k: "ha", n: u } : s));
        },
        () => {},
      );
    };
    verificar();
    const relogio = setInterval(verificar, periodoVerificacao);
    return () => {
      montado = false;
      vivo.current = false;
      clearInterval(relogio);
    };
  }, [ativo, procurar]);

  if (estado.k === "nada") return null;
  if (estado.k === "ha" && versaoAdiada === estado.n.para) return null;

  const u = estado.n;
  const instalar = () => {
    setEstado({ k: "a-descarregar", n: u, p: null });
    u.instalar((p) => {
      if (vivo.current) setEstado((s) => (s.k === "a-descarregar" ? { ...s, p } : s));
    }).then(
      () => {
        if (vivo.current) setEstado({ k: "a-instalar", n: u });
      },
      () => {
        if (vivo.current) setEstado({ k: "falhou", n: u });
      },
    );
  };

  return (
    <div className="aviso-atualizacao" role="status">
      <p className="aviso-titulo">{textos.titulo(u.para)}</p>
      <p className="aviso-tens">{textos.tens(u.de)}</p>
      {estado.k === "ha" && u.notas ? <p className="aviso-notas">{u.notas}</p> : null}
      {estado.k === "ha" ? (
        <div className="aviso-botoes">
          <button type="button" className="aviso-instalar" onClick={instalar}>
            {textos.instalar}
          </button>
          <button type="button" className="aviso-depois" onClick={() => setVersaoAdiada(u.para)}>
            {textos.depois}
          </button>
        </div>
      ) : null}
      {estado.k === "a-descarregar" ? (
        <p className="aviso-linha">{textos.aDescarregar(estado.p)}</p>
      ) : null}
      {estado.k === "a-instalar" ? <p className="aviso-linha">{textos.aInstalar}</p> : null}
      {estado.k === "falhou" ? <p className="aviso-linha aviso-falhou">{textos.falhou}</p> : null}
    </div>
  );
}
