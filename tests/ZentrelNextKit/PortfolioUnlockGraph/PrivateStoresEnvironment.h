#pragma once
// For test programs whose code reaches the shared portfolio graph: from before the first test to
// after the last, the graph's stores are the embedded database in fresh XDG directories, never a
// cloud store the environment names.
//
//   [[maybe_unused]] ::testing::Environment* const stores =
//       ::testing::AddGlobalTestEnvironment(new zentrel_test::PrivateStoresEnvironment);

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Platform/Storage/StorageTestSupport.h"

namespace zentrel_test {

class PrivateStoresEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ::unsetenv("ZENTREL_CLOUD_KV_URL");
        home_ = std::make_unique<storage_test::TemporaryXdgHome>();
    }
    void TearDown() override { home_.reset(); }

  private:
    std::unique_ptr<storage_test::TemporaryXdgHome> home_;
};

}  // namespace zentrel_test
