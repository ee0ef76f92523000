#pragma once
// Which pass a recording belongs to. Times are compared as 8-digit keys MMDDhhmm, as text and
// as numbers, never as spans; the year plays no part (the recording's time is read by
// recording::RecordingTime, in year 2000).
//
// FindPass walks the passes from the last to the first and takes the first whose satellite
// begins with the class name (a Sich recording also takes OKEAN passes), whose key is at most
// the recording's key + 1 and which lasted at least the recording's whole minutes (size div
// 1323000); that pass matches if the recording's key minus its key is below 60, otherwise
// nothing matches. Across an hour the keys jump by 41, across a day by thousands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/StringList.hpp"
#include "platform/Clock.hpp"
#include "recording/RecordingIdentity.hpp"

namespace pellmark::batch {

inline constexpr int64_t kBytesPerMinute = 1323000;  // 16-bit mono samples at 11025 Hz

// The index in passes (records TPassDetails) of the recording's pass, or nothing. The
// recording's time is shifted by offset_minutes first. Throws EConvertError when the pass
// accepted by the walk has a time key that is not a whole number.
std::optional<int> FindPass(const core::StringList& passes, std::string_view path,
                            std::string_view class_name, int64_t size, int32_t offset_minutes,
                            const platform::LocalDateTime& now);

}  // namespace pellmark::batch
