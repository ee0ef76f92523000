// The tracker's lookup of a pass by the id Pellmark hands it, on an arbitrary pass list: the
// first line of the input is the id, the rest the list. Besides not crashing, a found pass
// has the id asked for, and the files the tracker writes about it can be made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hpp"
#include "orbelin/Overlay.hpp"
#include "orbelin/PassFiles.hpp"
#include "orbelin/PassLookup.hpp"
#include "passlist/PassList.hpp"
#include "passlist/Text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string_view id = text.substr(0, newline);
  const std::string_view list =
      newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  const orbelin::TPassLookup found = orbelin::FindPass(passlist::SplitPassListText(list), id);
  if (found.UnreadableLines < 0) __builtin_trap();
  if (found.Pass) {
    if (found.Pass->PassId != passlist::UpperCase(passlist::Trim(id))) __builtin_trap();
    (void)orbelin::OverlayTextFile(*found.Pass);
    (void)orbelin::PassDataFile(*found.Pass);
    if (orbelin::OverlayLines(*found.Pass) < 0) __builtin_trap();
    (void)orbelin::ParseTimeKey(found.Pass->TimeKey);
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
