#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravoqt {

/** Whether the folder of DRM devices (normally /dev/dri) holds a GPU render node. */
bool tem_no_de_render(const std::filesystem::path& pasta_dri);

/**
 * The WebKit variables to set to "1" for the way this machine can paint: without a GPU render
 * node, painting on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING) and no GL compositing
 * (WEBKIT_DISABLE_COMPOSITING_MODE); with one, none. A variable the user has set, even to 0, is
 * their choice and is left out.
 */
std::vector<std::string> variaveis_de_pintura(
    const std::function<std::optional<std::string>(const char*)>& ler_ambiente,
    const std::filesystem::path& pasta_dri);

/**
 * Sets the variables of `variaveis_de_pintura`. Call first thing in main, before any thread
 * starts and before WebKit is loaded: the web process inherits the environment.
 */
void escolher_pintura_webkit();

}  // namespace ravoqt
