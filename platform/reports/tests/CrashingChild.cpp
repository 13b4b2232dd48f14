// Usage: platform_reports_crashing_child <folder> segv|abort|clean
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/reports/CrashHandler.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (auto installed = platform::installCrashHandler(argv[1]); !installed) {
        std::cerr << installed.error().description() << '\n';
        return 3;
    }
    if (std::strcmp(argv[2], "segv") == 0) {
        // A real fault on a page nobody may read; a null pointer would be caught by the
        // undefined-behaviour checks before it faulted.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 4;
        return *static_cast<volatile int*>(page);
    }
    if (std::strcmp(argv[2], "abort") == 0) std::abort();
    platform::removeCrashRecord();
    return 0;
}
