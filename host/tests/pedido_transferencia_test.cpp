/*
 * Checks the parser of file downloads sent by the page, which carry a file name and raw bytes.
 * Good requests make a round trip through corpo_pedido_transferencia; the same builder wraps the
 * bad names, so that the name alone causes the refusal. Bodies with a broken frame come last.
 */
#include "pedido_transferencia.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ravoqt {
namespace {

// The name comes from the page: only a plain name within the download folder is taken.
TEST(PedidoTransferencia, TakesOnlyAPlainFileName) {
    // The length is explicit because the content holds a NUL; without it the string would stop
    // after 4 of the 6 bytes.
    const std::string bytes("PK\x03\x04\0\xff", 6);
    const auto lido =
        ler_pedido_transferencia(corpo_pedido_transferencia("vendas-2026.xlsx", bytes));
    ASSERT_TRUE(std::holds_alternative<PedidoTransferencia>(lido));
    EXPECT_EQ(std::get<PedidoTransferencia>(lido),
              (PedidoTransferencia{"vendas-2026.xlsx", bytes}));
    EXPECT_EQ(std::get<PedidoTransferencia>(
                  ler_pedido_transferencia(corpo_pedido_transferencia("preços €.xlsx", "")))
                  .nome,
              "preços €.xlsx");

    // Refused are empty names, path separators of either kind, dot names, control characters,
    // invalid UTF-8 and a name of 256 bytes.
    for (const std::string& nome :
         {std::string(), std::string("../fora.xlsx"), std::string("a/b.xlsx"), std::string("."),
          std::string(".."), std::string(".escondido"), std::string("a\nb"), std::string("a\0b", 3),
          std::string("\xff.xlsx"), std::string(256, 'a'), std::string("c:\\x.xlsx")}) {
        EXPECT_TRUE(std::holds_alternative<ErroShell>(
            ler_pedido_transferencia(corpo_pedido_transferencia(nome, "x"))))
            << nome;
    }
    // Bodies that are not one.
    std::string curto = corpo_pedido_transferencia("a.xlsx", "");
    // One byte short of a complete body.
    curto.resize(curto.size() - 1);
    for (const std::string& corpo : {std::string(), std::string("RQF1"), std::string("{}"), curto,
                                     "RQC1" + corpo_pedido_transferencia("a", "").substr(4)}) {
        EXPECT_TRUE(std::holds_alternative<ErroShell>(ler_pedido_transferencia(corpo))) << corpo;
    }
}

}  // namespace
}  // namespace ravoqt
