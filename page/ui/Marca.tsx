// The product mark: "ravo" in the surrounding colour, "QT" in the accent, written in one piece.
export function Marca() {
  return (
    <>
      ravo<span className="marca-qt">QT</span>
    </>
  );
}
