#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plataforma/bandeja.hpp"

namespace ravoqt {

// The tray as a StatusNotifierItem through libayatana-appindicator (an XEmbed icon where no
// StatusNotifier host runs). AppIndicator has no tooltip: the tooltip text becomes the
// indicator's title. Its only click the program can see is the secondary activation (middle
// click), which chooses the description's `entrada_do_clique`. The image is the application's
// default window icon, written once as a PNG into a private folder, because indicators take icons
// by file. Created and used on the main loop; the change calls may come from any thread.
class BandejaIndicador final : public ServicoBandeja {
  public:
    BandejaIndicador();
    ~BandejaIndicador() override;
    BandejaIndicador(const BandejaIndicador&) = delete;
    BandejaIndicador& operator=(const BandejaIndicador&) = delete;

    Resultado<> criar_icone(const DescricaoIcone& descricao) override;
    bool existe_icone(const std::string& id_icone) override;
    Resultado<> mudar_dica(const std::string& id_icone, const std::string& dica) override;
    Resultado<> mudar_texto(const std::string& id_entrada, const std::string& texto) override;
    Resultado<> ativar(const std::string& id_entrada, bool ativa) override;

  private:
    struct Estado;
    // Applies a change to one menu entry on the main loop.
    Resultado<> na_entrada(const std::string& id_entrada, std::function<void(GtkWidget*)> mudar);
    Resultado<> criar_no_ciclo(const DescricaoIcone& descricao);

    std::mutex trinco_;  // guards the ids below; the GTK objects are touched on the main loop only
    std::string id_icone_;
    std::map<std::string, GtkWidget*, std::less<>> entradas_;
    std::shared_ptr<Estado> estado_;
};

}  // namespace ravoqt
