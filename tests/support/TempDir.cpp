/*
 * Creates a uniquely named folder under the system temporary path.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/fut-test-XXXXXX")) {
    EXPECT_TRUE(dir_.isValid());
}
