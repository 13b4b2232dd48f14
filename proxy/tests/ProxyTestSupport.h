#pragma once

#include <filesystem>

#include "testbed/LogCapture.h"

namespace sorvex::test {

// Logging on in a private home, and where the proxy's document goes there.
class LoggingHome : public testbed::LogCapture {
public:
    std::filesystem::path dataFolder() const { return home().dataHome() / "tavrin"; }
    std::filesystem::path document() const { return dataFolder() / "shadowsocks.json"; }
};

}  // namespace sorvex::test
