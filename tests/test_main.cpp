/*
 * Fills the engine's static tables, then runs every registered GoogleTest test.
 */
#include <gtest/gtest.h>

#include "frontend/startup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must precede the tests, which set up positions directly.
  init_static_tables();
  return RUN_ALL_TESTS();
}
