#pragma once

// The Win32 headers in the order they need: <windows.h> first, then the ones that build on it.
// clang-format off
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on
