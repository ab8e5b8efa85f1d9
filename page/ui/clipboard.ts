// Writing a copy to the system clipboard: the text and, for table shapes, the HTML table beside
// it, byte for byte as the formatter made them.
//
// Inside the host window the host writes both flavours natively. In a plain browser the copy
// goes through a copy event raised by the document's copy command, whose data the page fills
// itself: it is synchronous and the engine keeps the HTML as given. The asynchronous clipboard
// comes next (it re-serialises the HTML and, for a big table, takes several times as long),
// and a hidden text area with the copy command last, with plain text only.

import { dentroDaJanela, escreverClipboardHost } from "./ponte";

/**
 * Puts a copy on the clipboard; answers whether it worked. Must be called within the user's
 * gesture (click or key press): the browser paths need it, and the first of them runs before
 * this returns. `corpo` is the host's body for the copy when it was made beforehand.
 */
export function escreverCopia(
  texto: string,
  html?: string,
  corpo?: Uint8Array<ArrayBuffer>,
): Promise<boolean> {
  if (!dentroDaJanela) return escreverClipboard(texto, html);
  return escreverClipboardHost(texto, html, corpo).then(
    () => true,
    // A host that cannot write (an older one, a busy clipboard): the web paths may still.
    () => escreverClipboard(texto, html),
  );
}

/** The browser's ways to the clipboard, in order, until one works. */
export async function escreverClipboard(texto: string, html?: string): Promise<boolean> {
  if (copiarPorEvento(texto, html)) return true;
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

/**
 * The document's copy command, with the copy event's data filled by the page: both flavours
 * exactly as given. False when the command is refused or the event carried no data.
 */
export function copiarPorEvento(texto: string, html?: string): boolean {
  if (typeof document === "undefined" || typeof document.execCommand !== "function") return false;
  let escrito = false;
  const aoCopiar = (e: ClipboardEvent) => {
    const dados = e.clipboardData;
    if (!dados) return;
    try {
      dados.clearData();
      dados.setData("text/plain", texto);
      if (html !== undefined) dados.setData("text/html", html);
      escrito = true;
    } catch {
      return;
    }
    // Ours alone: the browser must not copy the page's own selection instead.
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  document.addEventListener("copy", aoCopiar, true);
  try {
    return document.execCommand("copy") === true && escrito;
  } catch {
    return false;
  } finally {
    document.removeEventListener("copy", aoCopiar, true);
  }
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
