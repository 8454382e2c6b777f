/*
 * Writes seed states into the named directory; exits 2 on misuse, 1 on failure.
 */
#include "StateReader.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }

    return writeSeedStates (argv[1]) ? 0 : 1;
}
