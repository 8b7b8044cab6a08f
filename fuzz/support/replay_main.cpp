// replay_main: runs a fuzz target's LLVMFuzzerTestOneInput over the files
// named on the command line (and an empty input), so an ordinary build checks
// that the target builds and passes its seeds (the fuzz_*_replay tests).
// Exit code 0 when every input was taken; a target that finds a fault aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    static_cast<void>(LLVMFuzzerTestOneInput(nullptr, 0));
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        static_cast<void>(LLVMFuzzerTestOneInput(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::printf("replay: %d input(s) taken\n", argc);
    return 0;
}
