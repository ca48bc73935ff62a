#include <cstdio>

int main() {
    std::printf("velmora-desktop %s\n", VELMORA_VERSION);
    return 0;
}
