// GoogleTest's main with the secret sweep installed: every test program that
// drives the client links this, so a secret in any of its log lines fails it.
#include <gtest/gtest.h>

#include "tests/support/secret_sweep.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vsc::test::installSecretSweep();
  return RUN_ALL_TESTS();
}
