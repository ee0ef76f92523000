#include <gtest/gtest.h>

#include "platform/ExePath.hpp"

namespace pellmark::platform {
namespace {

TEST(ExePathTest, RunningExecutableIsThisTest) {
  EXPECT_TRUE(ExePath().is_absolute());
  EXPECT_EQ(ExePath().filename(), "ExePathTest");
  EXPECT_EQ(ExeBaseName(), "ExePathTest");
}

TEST(ExePathTest, BaseNameDropsFolderAndExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/pellmark", "pellmark"},
      {"/opt/Quenmoor/Pellmark.exe", "Pellmark"},
      {"pellmark", "pellmark"},
      {"/home/u/.local/bin/pellmark.old.bin", "pellmark.old"},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(ExeBaseName(path), base) << path;
}

}  // namespace
}  // namespace pellmark::platform
