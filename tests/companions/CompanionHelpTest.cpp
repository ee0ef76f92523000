// The companions' help (their man pages are made from it) names every option their command
// lines take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dunmerrow/Options.hpp"
#include "orbelin/Options.hpp"

namespace pellmark {
namespace {

using ::testing::IsEmpty;

TEST(CompanionHelp, NamesEveryOption) {
  dunmerrow::TDunmerrowOptions decoder;
  EXPECT_THAT(dunmerrow::DunmerrowCommandLine(decoder).Undocumented(dunmerrow::kDunmerrowUsage), IsEmpty());
  orbelin::TOrbelinOptions tracker;
  EXPECT_THAT(orbelin::OrbelinCommandLine(tracker).Undocumented(orbelin::kOrbelinUsage), IsEmpty());
}

}  // namespace
}  // namespace pellmark
