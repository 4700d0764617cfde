// res/resources.h for files that also see <windows.h>: its ids IDOK and
// IDCANCEL are macros there, which would turn the enumerators into numbers.
// Include this in place of resources.h in the Win32 code.
#pragma once

#pragma push_macro("IDOK")
#pragma push_macro("IDCANCEL")
#undef IDOK
#undef IDCANCEL
#include "resources.h"
#pragma pop_macro("IDCANCEL")
#pragma pop_macro("IDOK")
