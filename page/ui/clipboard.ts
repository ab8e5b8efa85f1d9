// Writing a copy to the system clipboard: plain text with an HTML table beside it when the
// browser lets us, plain text otherwise, and the document's copy command as the last resort.

/** Puts the text (and the HTML, when given) on the clipboard; answers whether it worked. */
export async function escreverClipboard(texto: string, html?: string): Promise<boolean> {
  try {
    const cb = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (
      html !== undefined &&
      typeof ClipboardItem !== "undefined" &&
      cb &&
      typeof cb.write === "function"
    ) {
      await cb.write([
        new ClipboardItem({
          "text/plain": new Blob([texto], { type: "text/plain" }),
          "text/html": new Blob([html], { type: "text/html" }),
        }),
      ]);
      return true;
    }
    if (cb && typeof cb.writeText === "function") {
      await cb.writeText(texto);
      return true;
    }
  } catch {
    // Refused or failed: the fallback below takes over, with plain text only.
  }
  return copiarPeloDocumento(texto);
}

/** A hidden read-only text area, its content selected, and the document's copy command. */
export function copiarPeloDocumento(texto: string): boolean {
  if (typeof document === "undefined" || !document.body) return false;
  const anterior = document.activeElement;
  const area = document.createElement("textarea");
  area.value = texto;
  area.readOnly = true;
  area.setAttribute("aria-hidden", "true");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "0";
  area.style.width = "1px";
  area.style.height = "1px";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  try {
    document.body.appendChild(area);
    area.focus({ preventScroll: true });
    area.select();
    area.setSelectionRange(0, texto.length);
    return document.execCommand("copy") === true;
  } catch {
    return false;
  } finally {
    area.remove();
    if (anterior instanceof HTMLElement) anterior.focus({ preventScroll: true });
  }
}
