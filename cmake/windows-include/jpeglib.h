// Found before libjpeg's own jpeglib.h in the Windows build only.
//
// <windows.h> brings in <rpcndr.h>, which declares a global `boolean`; libjpeg's
// jconfig.h then skips its own (identical: unsigned char) typedef. JUCE includes
// jpeglib.h inside a namespace and names that namespace's `boolean`, so make the
// global one visible there too.
#pragma GCC system_header // #include_next is a GCC extension, on purpose here
#include_next <jpeglib.h>

using ::boolean;
