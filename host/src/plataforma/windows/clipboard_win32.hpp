#pragma once

#include "plataforma/clipboard.hpp"

namespace ravoqt::win32 {

// The Windows clipboard for the capture: any thread may call it. `ler` opens the clipboard with
// no owner window once (the caller retries) and always closes it again, on every path.
class ClipboardWin32 final : public Clipboard {
  public:
    std::uint32_t numero_sequencia() override;
    std::int64_t janela_da_frente() override;
    // `limite` is not needed here: opening the Windows clipboard never waits for its owner.
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) override;
};

}  // namespace ravoqt::win32
