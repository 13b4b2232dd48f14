// A second writer of the keychain, run as a child by the keychain system tests: it writes the
// same keys as the test at the same time, from another process.
//
//   bedrune_keychain_writer <service> <key count>
//
// It connects, writes "ready" on standard output, waits for one byte on standard input, then
// writes the value "child" under key-0 ... key-<count - 1> twice over (the first pass makes the
// items, the second sets them again), and ends with the line "done <failed writes>".

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bedrune/KeychainManager.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <service> <key count>\n", argv[0]);
        return 2;
    }
    const std::string service = argv[1];
    const int keyCount = std::stoi(argv[2]);
    auto manager = bedrune::KeychainManager::with([&](bedrune::KeychainSettings& settings) {
        settings.setService(service);
        settings.setSynchronizable(false);
        settings.setAccessibility(bedrune::Accessibility::afterFirstUnlock(true));
    });
    (void)manager->data("warm-up");  // the bus connection is made before the start signal
    std::printf("ready\n");
    std::fflush(stdout);
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return 2;

    const std::string value = "child";
    int failed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < keyCount; ++index) {
            if (!manager->insert("key-" + std::to_string(index), bedrune::KeychainManager::Bytes(value.begin(), value.end())))
                ++failed;
        }
    }
    std::printf("done %d\n", failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
