#include "entrega.hpp"

namespace ravoqt {

void entregar(Estado& estado, Shell& shell, const Entrada& entrada) {
    estado.entrada_pendente.por(entrada);
    shell.emitir(evento_entrada, texto_json(entrada));
    if (auto* janela = shell.janela(rotulo_janela_principal)) {
        janela->restaurar();
        janela->mostrar();
        janela->focar();
    }
}

}  // namespace ravoqt
