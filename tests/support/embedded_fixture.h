// A temporary data folder and embedded backends opened on one file in it.
#pragma once

#include "backend/backend_error.h"
#include "backend/embedded/embedded_backend.h"
#include "support/async.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace venquil::test {

class EmbeddedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    ASSERT_TRUE(dir_.isValid());
  }

  [[nodiscard]] QString path() const { return dir_.filePath(QStringLiteral("data.sqlite")); }

  // A low hash count keeps the tests fast; the stored hash records it.
  std::unique_ptr<backend::embedded::EmbeddedBackend> open(bool readOnly = false) {
    return std::make_unique<backend::embedded::EmbeddedBackend>(
        backend::embedded::Options{.path = path(), .readOnly = readOnly, .passwordHashIterations = 1000});
  }

  QTemporaryDir dir_;
};

// The BackendError `run` throws; fails the test when it throws none.
inline backend::BackendError refusal(const std::function<void()>& run) {
  try {
    run();
  } catch (const backend::BackendError& e) {
    return e;
  }
  ADD_FAILURE() << "expected a BackendError";
  return {u"none", QString()};
}

}  // namespace venquil::test
