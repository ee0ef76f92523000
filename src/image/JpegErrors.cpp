#include "image/JpegErrors.hpp"

#include <type_traits>

namespace pellmark::image {

namespace {

static_assert(std::is_standard_layout_v<TJpegErrors>, "the manager's address is the struct's");

[[noreturn]] void OnError(j_common_ptr codec) {
  auto* errors = reinterpret_cast<TJpegErrors*>(codec->err);
  (*codec->err->format_message)(codec, errors->Text);
  std::longjmp(errors->Jump, 1);
}

void OnWarningFail(j_common_ptr codec, int level) {
  if (level < 0) OnError(codec);
}

void OnMessageDrop(j_common_ptr, int) {}

}  // namespace

void UseJpegErrors(jpeg_common_struct& codec, TJpegErrors& errors, bool warnings_fail) {
  codec.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnError;
  errors.Manager.emit_message = warnings_fail ? OnWarningFail : OnMessageDrop;
}

}  // namespace pellmark::image
