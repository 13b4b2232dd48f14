/*
 * Tests the membership helpers: isOne and its opposite except compare one value with a list, and
 * containsOne looks for an element of a sequence in a list or in another sequence. Objects and
 * shared pointers can also be matched by type against typeid values. A range that counts its reads
 * shows that the search ends at the first match.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bedrune/Membership.h"

namespace {

enum class Status { connected, connecting, disconnected };

// The virtual destructor makes the type polymorphic; without a virtual function, typeid on a Shape
// reference would give Shape whatever the object was.
struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {};
struct Ring : Circle {};
struct Square : Shape {};

TEST(IsOneTest, ValueAgainstTheList) {
    // An empty list holds nothing, so isOne is false and except is true.
    EXPECT_FALSE(bedrune::isOne(5));
    EXPECT_TRUE(bedrune::except(5));
    EXPECT_TRUE(bedrune::isOne(5, 1, 5));
    EXPECT_FALSE(bedrune::except(5, 1, 5));
    EXPECT_FALSE(bedrune::isOne(Status::disconnected, Status::connected, Status::connecting));
    EXPECT_TRUE(bedrune::except(Status::disconnected, Status::connected, Status::connecting));
    // The list need not share the value's type: here a std::string is compared with character
    // literals.
    EXPECT_TRUE(bedrune::isOne(std::string("udp"), "tcp", "udp"));
}

TEST(IsOneTest, ClassTypesMatchOnlyTheExactRuntimeType) {
    const Ring ring;
    const Shape& shape = ring;
    EXPECT_TRUE(bedrune::isOne(shape, typeid(Square), typeid(Ring)));
    EXPECT_FALSE(bedrune::isOne(shape, typeid(Circle)));  // a subclass does not match
    EXPECT_FALSE(bedrune::isOne(shape, typeid(Shape)));

    std::shared_ptr<Shape> pointer = std::make_shared<Circle>();
    // For a shared pointer the type of the object it points to counts, not the pointer's own; an
    // empty pointer matches no type.
    EXPECT_TRUE(bedrune::isOne(pointer, typeid(Circle)));
    EXPECT_FALSE(bedrune::isOne(std::shared_ptr<Shape>(), typeid(Circle)));

    EXPECT_FALSE(bedrune::isOne(5, typeid(int)));  // not an object
}

TEST(ContainsOneTest, ElementsAgainstTheList) {
    const std::vector<Status> statuses = {Status::connecting, Status::connected};
    EXPECT_TRUE(bedrune::containsOne(statuses, Status::connected, Status::disconnected));
    EXPECT_FALSE(bedrune::containsOne(statuses, Status::disconnected));
    EXPECT_FALSE(bedrune::containsOne(statuses));
    EXPECT_FALSE(bedrune::containsOne(std::vector<Status>{}, Status::connected));
    EXPECT_TRUE(bedrune::containsOne(std::string("tcp"), 'c'));
}

TEST(ContainsOneTest, ElementsAgainstAnotherSequence) {
    const std::vector<int> numbers = {3, 1, 4};
    EXPECT_TRUE(bedrune::containsOne(numbers, std::list<int>{9, 4}));
    EXPECT_FALSE(bedrune::containsOne(numbers, std::vector<int>{2, 7}));
    EXPECT_FALSE(bedrune::containsOne(std::vector<int>{}, std::vector<int>{1}));
    // An empty sequence on either side gives false.
    EXPECT_FALSE(bedrune::containsOne(numbers, std::vector<int>{}));
}

// A sequence that counts how many elements the walk takes.
struct CountingRange {
    std::vector<int> elements;
    // Mutable because the iterator reaches the range through a pointer to const and still has to
    // count.
    mutable int visited = 0;

    struct Iterator {
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        const CountingRange* range;
        std::size_t index;
        const int& operator*() const {
            // Counts reads, not steps, so reading one element twice would count as two.
            ++range->visited;
            return range->elements[index];
        }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        // Returning nothing is enough for a C++20 input iterator.
        void operator++(int) { ++index; }
        bool operator==(const Iterator& other) const { return index == other.index; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, elements.size()}; }
};

TEST(ContainsOneTest, WalkStopsAtTheFirstListedElement) {
    const CountingRange range{{7, 8, 9}};
    EXPECT_TRUE(bedrune::containsOne(range, 7));
    // 7 is the first element, so 8 and 9 must not be read.
    EXPECT_EQ(range.visited, 1);
}

}  // namespace
