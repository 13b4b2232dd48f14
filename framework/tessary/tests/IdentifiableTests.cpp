/*
 * Checks that objects derived from Identifiable compare and hash by identifier() alone. Named
 * carries an extra number that differs between equal objects, so that a comparison or hash that
 * took it in would show up.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>

#include "tessary/Identifiable.h"

namespace {

using namespace tessary;

class Named : public Identifiable {
public:
    Named(std::string identifier, int extra) : identifier_(std::move(identifier)), extra(extra) {}
    std::string identifier() const override { return identifier_; }

private:
    std::string identifier_;

public:
    int extra;
};

TEST(Identifiable, EqualityAndHashGoByIdentifier) {
    EXPECT_EQ(Named("home", 1), Named("home", 2));
    EXPECT_NE(Named("home", 1), Named("work", 1));
    // The two "home" objects collapse into one entry, which leaves "home" and "work".
    std::unordered_set<Named> set{Named("home", 1), Named("home", 2), Named("work", 3)};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
