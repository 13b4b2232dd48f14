// Replays a fuzz target's seed corpus, then a fixed number of mutations of it drawn from a
// fixed seed, so that a build without libFuzzer still runs every decoder over hostile input
// the same way each time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// xorshift64*: small, fixed, the same on every machine.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }
};

std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> input, Random& random) {
    const std::size_t edits = 1 + random.below(4);
    for (std::size_t edit = 0; edit < edits; ++edit) {
        switch (random.below(5)) {
            case 0:  // flip a byte
                if (!input.empty()) input[random.below(input.size())] ^= static_cast<std::uint8_t>(1 + random.below(255));
                break;
            case 1:  // insert a byte
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)),
                             static_cast<std::uint8_t>(random.next()));
                break;
            case 2:  // drop a byte
                if (!input.empty()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size())));
                break;
            case 3:  // cut the tail
                input.resize(random.below(input.size() + 1));
                break;
            default:  // an interesting byte somewhere
                if (!input.empty()) {
                    static constexpr std::uint8_t kInteresting[] = {0, 0xFF, 0x7F, 0x80, '"', '\\', '{', '[', 0xC3};
                    input[random.below(input.size())] = kInteresting[random.below(std::size(kInteresting))];
                }
                break;
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <corpus folder> <mutations>\n";
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (corpus.empty()) {
        std::cerr << "no seeds in " << argv[1] << "\n";
        return 2;
    }
    for (const auto& seed : corpus) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    Random random{0x7A5B1E5EEDULL};
    const long mutations = std::strtol(argv[2], nullptr, 10);
    for (long round = 0; round < mutations; ++round) {
        const auto input = mutate(corpus[random.below(corpus.size())], random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << corpus.size() << " seeds and " << mutations << " mutations ran clean\n";
    return 0;
}
