#pragma once

// Keeps the shared library that holds address loaded until the process ends,
// so that a thread left running in it never runs unloaded code. False when
// address lies in the program itself or the library cannot be pinned.
bool keepLibraryLoadedUntilExit (const void* address);
