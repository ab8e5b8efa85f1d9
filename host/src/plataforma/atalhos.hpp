#pragma once

#include <functional>
#include <string_view>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// Modifier bits of a chord. `mod_super` is the Windows key (Super on Linux).
inline constexpr unsigned mod_super = 1U << 0U;
inline constexpr unsigned mod_ctrl = 1U << 1U;
inline constexpr unsigned mod_shift = 1U << 2U;
inline constexpr unsigned mod_alt = 1U << 3U;

// A system-wide key chord: modifier bits plus one letter key, in upper case ('Z', 'C').
struct Acorde {
    unsigned modificadores = 0;
    char tecla = 0;
    friend constexpr bool operator==(const Acorde&, const Acorde&) = default;
};

enum class EstadoTecla { premida, largada };

// The global-shortcut service. Implementations run every registration on the event-loop thread
// and hand the result back to the calling thread, so these calls may come from any thread.
class ServicoAtalhos {
  public:
    using Receptor = std::function<void(const Acorde&, EstadoTecla)>;

    ServicoAtalhos() = default;
    ServicoAtalhos(const ServicoAtalhos&) = delete;
    ServicoAtalhos& operator=(const ServicoAtalhos&) = delete;
    virtual ~ServicoAtalhos() = default;

    // Whether this process currently holds the chord.
    virtual bool registado(const Acorde& acorde) = 0;
    // Takes the chord system-wide; fails (with a text for the log) when another program holds it.
    virtual Resultado<> registar(const Acorde& acorde) = 0;
    // Lets go of the chord; on success the service forgets it.
    virtual Resultado<> desregistar(const Acorde& acorde) = 0;
    // Called on the event-loop thread once per press and once per release of every held chord.
    // Auto-repeat presses are not reported until the release.
    virtual void ao_evento(Receptor receptor) = 0;
};

}  // namespace ravoqt
