#pragma once
// libjpeg reports an error through a callback that must not return. This one keeps the
// library's text and jumps back to the frame that set `Jump` (where nothing with a destructor
// lives). Warnings (level -1: corrupt data, a premature end that libjpeg fills with grey) are
// errors as well when asked, for the strict reader; otherwise they and the trace messages are
// dropped.
// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace pellmark::image {

struct TJpegErrors {
  jpeg_error_mgr Manager{};  // first: libjpeg's error pointer then also points at this struct
  std::jmp_buf Jump{};
  char Text[JMSG_LENGTH_MAX] = "";
};

// Points the codec's error handling at `errors`; call before jpeg_create_compress or
// jpeg_create_decompress.
void UseJpegErrors(jpeg_common_struct& codec, TJpegErrors& errors, bool warnings_fail);

}  // namespace pellmark::image
