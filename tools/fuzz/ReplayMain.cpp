// A plain driver for the fuzz harnesses, for compilers without libFuzzer: feeds every file
// named on the command line (every file inside a named folder) once to the harness, so a saved
// corpus replays as an ordinary test. A harness that finds a fault aborts, failing the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

int Feed(const std::filesystem::path &Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", Path.c_str());
        return 1;
    }
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int Failures = 0, Inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path Arg(argv[i]);
        std::error_code Error;
        if (std::filesystem::is_directory(Arg, Error)) {
            std::vector<std::filesystem::path> Files;
            for (const auto &Entry : std::filesystem::recursive_directory_iterator(Arg))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
            std::sort(Files.begin(), Files.end());
            for (const auto &F : Files) {
                Failures += Feed(F);
                ++Inputs;
            }
        } else {
            Failures += Feed(Arg);
            ++Inputs;
        }
    }
    std::printf("%d inputs replayed\n", Inputs);
    // An empty corpus is a mistake of the build, not a pass.
    return Failures == 0 && Inputs > 0 ? 0 : 1;
}
