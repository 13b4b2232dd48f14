/*
 * Checks that Module::configured passes a context to the given closure for filling and then hands
 * the filled context to the module's static create(). CountingModule keeps its copy of the
 * context, so the test can read back the 42 that the closure wrote.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "tessary/EmptyContext.h"
#include "tessary/Module.h"

namespace {

using namespace tessary;

struct CountingContext {
    int filled = 0;
};

class CountingModule : public Module<CountingModule, CountingContext> {
public:
    static constexpr std::string_view kTypeName = "CountingModule";
    static std::shared_ptr<CountingModule> create(CountingContext context) {
        return std::make_shared<CountingModule>(context);
    }
    explicit CountingModule(CountingContext context) : context(context) {}
    void invalidate() override {}
    CountingContext context;
};

TEST(Module, ConfiguredHandsTheFilledContextToCreate) {
    auto module = CountingModule::configured([](CountingContext& context) { context.filled = 42; });
    EXPECT_EQ(module->context.filled, 42);
    module->load();  // the default does nothing
    // Checked at compile time: a context without any settings has to satisfy Contextable too.
    static_assert(Contextable<EmptyContext>);
}

}  // namespace
