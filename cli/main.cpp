// The command-line front-end: probe, engine and convert without a window.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    std::fprintf(stderr, "usage: reelsmith probe|engine|convert ...\n");
    return 2;
}
