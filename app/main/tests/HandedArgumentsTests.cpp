/*
 * Checks how a start argument is sorted into a scheme URL, a file path or a refusal, and how a
 * later start rewrites its arguments before they are handed on. The first test flattens each
 * result of handedArgument to one text, so a single table compares both kind and content. The
 * second compares whole lists from absoluteArguments, so order and count matter too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "tavrin/HandedArguments.h"

namespace tavrin {
namespace {

// What an argument became, as one text: "url <text>", "file <path>" or "refused <reason>".
std::string shown(const HandedArgument& handed) {
    if (const auto* url = std::get_if<SchemeURL>(&handed)) return "url " + url->text;
    if (const auto* file = std::get_if<HandedFile>(&handed)) return "file " + file->path.string();
    // std::get throws std::bad_variant_access for any other alternative, so a new kind of
    // HandedArgument needs its own branch above.
    return "refused " + std::get<RefusedArgument>(handed).reason;
}

std::string hostName() {
    // gethostname may leave a cut name without its ending NUL; the zeroed array and the length of
    // 255 keep the last byte a NUL.
    std::array<char, 256> name{};
    ::gethostname(name.data(), name.size() - 1);
    return name.data();
}

// The query and fragment have to be cut before percent escapes are decoded: in a%3Fb.morvik?x#y
// the raw ? ends the path, while %3F becomes a ? inside the name, giving a?b.morvik.
TEST(HandedArgumentsTest, DomainFilesAsAPersonOpensThem) {
    const struct {
        std::string argument;
        std::string handed;
    } cases[] = {
        {"/home/al/new.morvik", "file /home/al/new.morvik"},
        {"new.morvik", "file new.morvik"},
        {"file:///home/al/new.morvik", "file /home/al/new.morvik"},
        {"FILE:///home/al/new.morvik", "file /home/al/new.morvik"},
        {"file:/home/al/new.morvik", "file /home/al/new.morvik"},
        {"file://localhost/home/al/new.morvik", "file /home/al/new.morvik"},
        {"file://" + hostName() + "/home/al/new.morvik", "file /home/al/new.morvik"},
        {"file:///home/al/My%20Domains%E2%80%94work.morvik", "file /home/al/My Domains\xE2\x80\x94work.morvik"},
        {"file:///tmp/a%0Ab.morvik", "file /tmp/a\nb.morvik"},
        {"file:///tmp/a%3Fb.morvik?x#y", "file /tmp/a?b.morvik"},
        {"file://fileserver.example.org/share/new.morvik", "refused a file on another host"},
        {"file://fileserver", "refused a file on another host"},
        {"file:///tmp/a%00b.morvik", "refused a NUL in the file name"},
        {"file:///tmp/a%zzb.morvik", "refused a broken percent escape"},
        {"file:new.morvik", "refused not an absolute file URI"},
        {"tavrin://open?token=abc", "url tavrin://open?token=abc"},
        {"Tavrin:x", "url Tavrin:x"},
        {"", "refused an empty name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(shown(handedArgument(c.argument)), c.handed);
    }
}

TEST(HandedArgumentsTest, ALaterStartMakesRelativePathsAbsoluteInItsOwnFolder) {
    const std::vector<std::string> handed{"new.morvik", "../up/old.morvik", "/abs/x.morvik", "file:///f.morvik",
                                          "TAVRIN://open", "tavrin:relative/look"};
    // Only plain relative paths change, and their .. is joined on, not resolved; URLs stay whole
    // whatever the case of their scheme.
    const std::vector<std::string> forwarded{"/home/al/here/new.morvik",
                                             "/home/al/here/../up/old.morvik",
                                             "/abs/x.morvik",
                                             "file:///f.morvik",
                                             "TAVRIN://open",
                                             "tavrin:relative/look"};
    EXPECT_EQ(absoluteArguments(handed, "/home/al/here"), forwarded);
}

}  // namespace
}  // namespace tavrin
