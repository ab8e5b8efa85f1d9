import { lerTabelaHtml } from "../../html";
import { exigir, tolerarLimites, verificarTabela, type Alvo } from "../alvo";
import { porTamanho, textoMutado, type Tokens } from "../mutacao";

const utf8 = new TextEncoder();
const deUtf8 = new TextDecoder();

const TOKENS_HTML: Tokens = {
  comuns: [
    "<table>",
    "</table>",
    "<tr>",
    "</tr>",
    "<td>",
    "</td>",
    "<th>",
    "</th>",
    "<tbody>",
    "<thead>",
    '<td colspan="50">',
    "<td colspan=3>",
    '<th colspan="2.5">',
    "<br>",
    "&nbsp;",
    "&#160;",
    "&amp;",
    "<!--",
    "-->",
    "<p>",
    "</p>",
    "<svg><table><tr><td>",
    "</svg>",
    "<template><tr><td>",
    "</template>",
    "<caption>",
    "<script>",
    "</script>",
    "<style>",
    "<select><option>",
    " ",
    "\u3000",
    "\n",
    "x",
    "<TABLE><TR><TD>",
    "<col span=3>",
  ],
};

/**
 * The first table of clipboard HTML, parsed by the engine. The engine's parse is most of the
 * cost of a case, so the document is parsed once and handed to the readings and the check.
 */
export function alvoHtml(sementes: readonly string[]): Alvo<string> {
  return {
    nome: "html",
    entrada: textoMutado(porTamanho(sementes), TOKENS_HTML),
    async verificar(html) {
      let doc: Document | undefined;
      const analisar = (fonte: string) =>
        (doc ??= new DOMParser().parseFromString(fonte, "text/html"));
      for (const texto of [undefined, ""]) {
        const t = await tolerarLimites(() => lerTabelaHtml(html, texto, analisar));
        if (!t) continue;
        verificarTabela(t);
        exigir(t.nome === undefined, "a name from HTML");
        // Cells of a real table have their white space collapsed; text read instead of a
        // missing table keeps its own.
        const espaco = /^\s|\s$|\s\s|[\t\n\r\u00a0]/;
        const temTabela = Array.from(analisar(html).getElementsByTagName("table")).some(
          (e) => e.namespaceURI === "http://www.w3.org/1999/xhtml",
        );
        if (temTabela) {
          for (const l of [...t.linhas, ...(t.titulos ? [t.titulos] : [])])
            for (const c of l)
              exigir(!espaco.test(c), `white space left in a cell: ${JSON.stringify(c)}`);
          // With a table, the text given beside the HTML is never read: a second reading
          // would only repeat this one.
          break;
        }
      }
    },
    guardar: (h) => utf8.encode(h),
    ler: (b) => deUtf8.decode(b),
  };
}
