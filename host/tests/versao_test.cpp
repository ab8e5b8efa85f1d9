#include <gtest/gtest.h>

#include "versao.hpp"

TEST(Versao, IsTheReleaseNumber) { EXPECT_EQ(ravoqt::versao(), "0.2.1"); }
