// The waiting screen: what to do to get a grid, the fallback-shortcut notice, and a warning box.

import { useEffect, useState } from "react";
import { Marca } from "./Marca";
import { dentroDaJanela, ouvirAtalho, plataforma } from "./ponte";
import { escolherTextos, type Textos } from "./textos";

export interface PropsEcraEspera {
  aviso?: string;
  /** The page's texts; chosen from the browser's language when not given. */
  textos?: Textos;
}

const textosPadrao = escolherTextos(
  typeof navigator === "undefined" ? undefined : navigator.language,
  plataforma,
);

export function EcraEspera({ aviso, textos = textosPadrao }: PropsEcraEspera) {
  const [atalho, setAtalho] = useState("Win+Z");

  // Subscribe first, then ask; the subscription goes with the screen.
  useEffect(() => ouvirAtalho((rotulo) => setAtalho(rotulo)), []);

  return (
    <div className="espera">
      <div className="espera-conteudo">
        <h1 className="espera-marca">
          <Marca />
        </h1>
        <p className="espera-texto">
          {dentroDaJanela ? textos.esperaApp(atalho) : textos.esperaBrowser}
        </p>
        {dentroDaJanela && atalho !== "Win+Z" ? (
          <p className="espera-reserva">{textos.atalhoReserva}</p>
        ) : null}
        {typeof aviso === "string" && aviso !== "" ? (
          <div className="espera-aviso">{aviso}</div>
        ) : null}
      </div>
    </div>
  );
}
