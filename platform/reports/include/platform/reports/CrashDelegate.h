#pragma once

#include <string>
#include <vector>

namespace platform {

// A text file sent beside a crash record.
struct CrashAttachment {
    std::string fileName;
    std::string text;
};

// Asked for what a crash report carries besides the record, when the report is sent.
class CrashDelegate {
public:
    virtual ~CrashDelegate() = default;
    virtual std::vector<CrashAttachment> attachmentsForCrashReport() = 0;
};

}  // namespace platform
