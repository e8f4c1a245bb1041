// A fuzz target as a plain program that any compiler builds: it feeds the target the empty
// input, then each seed file of the folders named, as libFuzzer feeds its inputs. The test
// command runs it, so a target that no longer compiles, or a seed that now breaks a property
// (FuzzCheck.h aborts), fails the run.
//
//   <target>_seeds FOLDER...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i)
        for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
            if (entry.is_regular_file())
                seeds.push_back(entry.path());
    if (seeds.empty()) {
        std::fputs("no seeds in the folders named\n", stderr);
        return 1;
    }
    std::sort(seeds.begin(), seeds.end());

    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const auto& seed : seeds) {
        std::ifstream file(seed, std::ios::binary);
        const std::vector<char> bytes { std::istreambuf_iterator<char>(file), {} };
        // Named before it runs: a broken property aborts the program.
        std::printf("%s: %zu bytes\n", seed.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds replayed\n", seeds.size());
    return 0;
}
