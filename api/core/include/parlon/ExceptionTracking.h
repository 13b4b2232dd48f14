#pragma once

#include <memory>

#include "parlon/ExceptionHandling.h"

namespace parlon {

// Installs the program's exception handler, held weakly; the one installed last wins.
class ExceptionTracking {
public:
    virtual ~ExceptionTracking() = default;

    virtual void setup(const std::shared_ptr<ExceptionHandling>& exceptionHandler) = 0;
};

}  // namespace parlon
