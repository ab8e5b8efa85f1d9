// The grid view's toolbar: the three actions, the copy options and the application's extras.
// It only draws; every choice goes back to the view.

import type { ReactNode } from "react";
import { formas, type Caixa, type Forma, type Opcoes, type Separador } from "../core";
import { Fixo, Pilula } from "./Fixo";
import type { Textos } from "./textos";

const separadores: Separador[] = ["virgula", "pontoVirgula", "espaco", "tab", "aspas"];
const caixas: { valor: Caixa; face: string }[] = [
  { valor: "original", face: "Aa" },
  { valor: "maiusculas", face: "AA" },
  { valor: "minusculas", face: "aa" },
];

/** Every shape that lays the block out as rows can carry the titles; the two lists cannot. */
function levaTitulos(forma: Forma): boolean {
  return forma !== "linha" && forma !== "coluna";
}

export interface PropsBarraGrelha {
  textos: Textos;
  opcoes: Opcoes;
  /** Cells selected; 0 when there is no selection. */
  contagem: number;
  /** The largest count the button is likely to show (the grid's cells): it sets its width. */
  contagemMaxima: number;
  temLinhas: boolean;
  aoCopiarSelecao: () => void;
  aoCopiarTudo: () => void;
  aoExportar: () => void;
  aoMudar: (mudanca: Partial<Opcoes>) => void;
  extra?: ReactNode;
}

export function BarraGrelha(props: PropsBarraGrelha) {
  const { textos: t, opcoes, contagem, temLinhas, aoMudar } = props;
  const temSelecao = contagem > 0;
  const digitos = String(Math.max(contagem, props.contagemMaxima, 1)).length;
  return (
    <div className="grelha-ferramentas">
      <button
        type="button"
        className="acao fixo"
        disabled={!temSelecao}
        onClick={props.aoCopiarSelecao}
      >
        <Fixo
          texto={temSelecao ? `${t.copiarSelecao} (${contagem})` : t.copiarSelecao}
          reservas={[`${t.copiarSelecao} (${"0".repeat(digitos)})`]}
        />
      </button>
      <button type="button" className="acao" disabled={!temLinhas} onClick={props.aoCopiarTudo}>
        {t.copiarTudo}
      </button>
      <button type="button" className="acao fixo" disabled={!temLinhas} onClick={props.aoExportar}>
        <Fixo
          texto={temSelecao ? t.exportarSelecao : t.exportarTudo}
          reservas={[t.exportarSelecao, t.exportarTudo]}
        />
      </button>
      <span className="divisor" aria-hidden="true" />
      <select
        className="lista"
        aria-label={t.formaAria}
        value={opcoes.forma}
        onChange={(e) => aoMudar({ forma: e.target.value as Forma })}
      >
        {formas.map((f) => (
          <option key={f} value={f}>
            {t.forma[f]}
          </option>
        ))}
      </select>
      {opcoes.forma === "linha" ? (
        <select
          className="lista"
          aria-label={t.separadorAria}
          value={opcoes.separador}
          onChange={(e) => aoMudar({ separador: e.target.value as Separador })}
        >
          {separadores.map((s) => (
            <option key={s} value={s}>
              {t.separador[s]}
            </option>
          ))}
        </select>
      ) : null}
      <div className="caixa" role="group" aria-label={t.caixaAria}>
        {caixas.map(({ valor, face }) => (
          <button
            key={valor}
            type="button"
            className="fixo"
            title={t.caixa[valor]}
            aria-label={t.caixaNome[valor]}
            aria-pressed={opcoes.caixa === valor}
            onClick={() => aoMudar({ caixa: valor })}
          >
            <Fixo texto={face} reservas={[face]} />
          </button>
        ))}
      </div>
      {levaTitulos(opcoes.forma) ? (
        <Pilula
          texto={t.comTitulos}
          premida={opcoes.titulos === true}
          aoClicar={() => aoMudar({ titulos: !opcoes.titulos })}
        />
      ) : null}
      {props.extra}
    </div>
  );
}
