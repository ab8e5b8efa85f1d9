#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ravoqt {

// Why a platform call failed, as a text meant for the log.
struct Falha {
    std::string texto;
};

// Outcome of a call that can fail; platform code never throws across its interfaces.
template <class T = void>
class [[nodiscard]] Resultado {
  public:
    Resultado(T valor) : conteudo_(std::move(valor)) {}      // NOLINT(google-explicit-constructor)
    Resultado(Falha falha) : conteudo_(std::move(falha)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(conteudo_); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] T& valor() { return std::get<T>(conteudo_); }
    [[nodiscard]] const T& valor() const { return std::get<T>(conteudo_); }
    [[nodiscard]] const Falha& falha() const { return std::get<Falha>(conteudo_); }

  private:
    std::variant<T, Falha> conteudo_;
};

template <>
class [[nodiscard]] Resultado<void> {
  public:
    Resultado() = default;
    Resultado(Falha falha) : falha_(std::move(falha)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const { return !falha_.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const Falha& falha() const { return *falha_; }

  private:
    std::optional<Falha> falha_;
};

}  // namespace ravoqt
