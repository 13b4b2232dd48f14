#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// Sets or unsets environment variables for one test and puts back what was there before (a
// variable that was unset is unset again). The environment is process-wide: use it before the
// code under test starts threads that read it.
class ScopedEnv {
public:
    using Change = std::pair<std::string, std::optional<std::string>>;

    ScopedEnv() = default;
    // Each change sets its variable, or unsets it when the value is absent.
    ScopedEnv(std::initializer_list<Change> changes);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);

    // Each variable's value before its first change, in the order of first change.
    std::vector<Change> originals_;
};

}  // namespace testbed
