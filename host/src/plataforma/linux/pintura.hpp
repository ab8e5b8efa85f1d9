#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ravoqt {

/** Whether the folder of DRM devices (normally /dev/dri) holds a GPU render node. */
bool tem_no_de_render(const std::filesystem::path& pasta_dri);

/**
 * Whether WebKit should paint on the CPU: only when no GPU can render and the user has not
 * chosen for themselves (WEBKIT_SKIA_ENABLE_CPU_RENDERING set, even to 0, is their choice).
 */
bool pintar_no_cpu(const std::function<std::optional<std::string>(const char*)>& ler_ambiente,
                   const std::filesystem::path& pasta_dri);

/**
 * Sets WebKit's CPU painting when `pintar_no_cpu` says so. Call first thing in main, before
 * any thread starts and before WebKit is loaded: the web process inherits the environment.
 */
void escolher_pintura_webkit();

}  // namespace ravoqt
