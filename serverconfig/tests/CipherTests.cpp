#include <gtest/gtest.h>

#include "gorvath/AES.h"
#include "gorvath/Cipherer.h"
#include "gorvath/Passphrases.h"

namespace gorvath {
namespace {

TEST(CiphererTest, Placeholder) {
    EXPECT_EQ(Cipherer().encrypt(std::vector<std::string>{}, kKeyPassphrase)->size(), 24u);
}

}  // namespace
}  // namespace gorvath
