/*
 * Pins the version string, so a release bump must update it.
 */
#include "versao.hpp"

#include <gtest/gtest.h>

TEST(Versao, IsTheReleaseNumber) { EXPECT_EQ(ravoqt::versao(), "0.2.1"); }
