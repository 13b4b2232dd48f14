#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sorvex {

// What the proxy module asks of whatever runs the proxy core: start it on a document, say
// whether the core started last still runs, and end it.
class ProxyCoreRunning {
public:
    using TerminationHandler = std::function<void(std::int32_t status)>;

    virtual ~ProxyCoreRunning() = default;

    // True when a core was launched on the document; false leaves any earlier core in place.
    virtual bool run(const std::string& configurationPath, TerminationHandler terminationHandler) = 0;
    // A core is held and reports that it runs.
    virtual bool isCoreRunning() const = 0;
    virtual bool holdsCore() const = 0;
    // Terminates the held core, if any, and forgets it.
    virtual void terminateCore() = 0;
};

}  // namespace sorvex
