#pragma once

#include <vector>

#include "facetta/Configuration.h"
#include "facetta/Environment.h"

namespace facetta {

// Puts the environment's values back as they were when the scope began.
class EnvironmentRestorer {
public:
    EnvironmentRestorer() : saved_(Environment::values()) {}
    ~EnvironmentRestorer() { Environment::replace(saved_); }
    EnvironmentRestorer(const EnvironmentRestorer&) = delete;
    EnvironmentRestorer& operator=(const EnvironmentRestorer&) = delete;

    // Back to the values before any `configure`.
    static void reset() { Environment::replace(Environment::Values{}); }

private:
    Environment::Values saved_;
};

}  // namespace facetta

namespace facetta_testing {

using facetta::EnvironmentRestorer;

// Puts the feature list back as it was when the scope began.
class ConfigurationRestorer {
public:
    ConfigurationRestorer() : saved_(facetta::Configuration::features()) {}
    ~ConfigurationRestorer() { facetta::Configuration::setup(saved_); }
    ConfigurationRestorer(const ConfigurationRestorer&) = delete;
    ConfigurationRestorer& operator=(const ConfigurationRestorer&) = delete;

private:
    std::vector<facetta::Configuration::Features> saved_;
};

}  // namespace facetta_testing
