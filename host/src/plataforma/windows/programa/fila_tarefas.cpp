/*
 * Tasks enter at the back and leave from the front under the lock, one at a time.
 */
#include "plataforma/windows/programa/fila_tarefas.hpp"

#include <utility>

namespace ravoqt {

void FilaTarefas::enfileirar(HWND janela, std::function<void()> tarefa) {
    {
        const std::lock_guard trinco(trinco_);
        tarefas_.push_back(std::move(tarefa));
    }
    if (janela != nullptr) PostMessageW(janela, mensagem, 0, 0);
}

void FilaTarefas::executar() {
    while (true) {
        std::function<void()> tarefa;
        {
            const std::lock_guard trinco(trinco_);
            if (tarefas_.empty()) return;
            tarefa = std::move(tarefas_.front());
            tarefas_.pop_front();
        }
        // The lock is free here, so a task may itself queue another; this loop then runs it too.
        tarefa();
    }
}

}  // namespace ravoqt
