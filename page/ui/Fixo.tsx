// Labels that keep their width while their text changes (a count appears, a toggle turns bold),
// so that the controls after them never move under the pointer. Every form of the label is laid
// in the same grid cell; only the current one is seen, the others just hold the width.

export interface PropsFixo {
  texto: string;
  /** The other forms the label may take; the widest of all sets the width. */
  reservas: readonly string[];
}

export function Fixo({ texto, reservas }: PropsFixo) {
  return (
    <>
      <span className="fixo-texto">{texto}</span>
      {reservas.map((r, i) => (
        <span key={i} className="fixo-reserva" aria-hidden="true">
          {r}
        </span>
      ))}
    </>
  );
}

export interface PropsPilula {
  texto: string;
  premida: boolean;
  aoClicar: () => void;
}

/** A pill toggle; pressed it turns semibold without growing. */
export function Pilula({ texto, premida, aoClicar }: PropsPilula) {
  return (
    <button type="button" className="pilula fixo" aria-pressed={premida} onClick={aoClicar}>
      <Fixo texto={texto} reservas={[texto]} />
    </button>
  );
}
