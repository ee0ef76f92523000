// The year of a recording, which its MMDDhhmm name does not carry: year folders, else the
// modification time.
#include <gtest/gtest.h>

#include <ctime>

#include "batch/RecordingYear.hpp"

namespace pellmark::batch {
namespace {

TEST(RecordingYearTest, TheInnermostYearFolderElseTheModificationTime) {
  struct Case {
    const char* path;
    int year;
  };
  const std::time_t mtime_2021 = 1623760000;  // 2021-06-15 UTC
  const Case cases[] = {
      {"/data/2019/06/06151235.wav", 2019},
      {"/data/2019/2020/06151235.wav", 2020},  // innermost wins
      {"2018/06151235.wav", 2018},             // relative path, first segment
      {"/data/1977/06151235.wav", 2021},       // before the first year: not a year folder
      {"/data/1978/06151235.wav", 1978},
      {"/data/2099/06151235.wav", 2099},
      {"/data/2100/06151235.wav", 2021},
      {"/data/20190/06151235.wav", 2021},  // five digits
      {"/data/x2019/06151235.wav", 2021},
      {"/data/2019.wav", 2021},  // the file name is not a folder
      {"06151235.wav", 2021},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordingYear(c.path, mtime_2021), c.year) << c.path;
}

}  // namespace
}  // namespace pellmark::batch
