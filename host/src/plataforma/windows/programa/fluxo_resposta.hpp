#pragma once

#include <objidl.h>

#include <string>

#include "plataforma/windows/programa/com.hpp"

namespace ravoqt::com {

// A read-only stream over bytes that never change: the body of a response handed to the web
// view, which reads it on threads of its own. The stream is agile: it aggregates the
// free-threaded marshaler (and answers IAgileObject), so that every apartment gets the object
// itself rather than a proxy back to the window's thread, and each call is safe from any thread
// (the bytes are shared and immutable; each stream's position is its own and guarded). Read
// answers S_FALSE once fewer bytes than asked remain; Seek, Stat and Clone (sharing the bytes,
// at the same position) work as for a memory stream; writing is refused.
Ptr<IStream> fluxo_de_leitura(std::string bytes);

}  // namespace ravoqt::com
