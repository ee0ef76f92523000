#include "decoder/AtomicOutput.hpp"

#include <cstring>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

TAtomicOutput::TAtomicOutput(std::string path, bool keep_existing) try
    : output_(path,
              keep_existing ? platform::TAtomicMode::amKeepExisting : platform::TAtomicMode::amReplace) {
  file_ = output_.File();
} catch (const platform::EAtomicFileError& e) {
  throw EDecodeError(path + ": cannot create the image: " + std::strerror(e.Error()));
}

void TAtomicOutput::Commit() {
  try {
    output_.Commit();
  } catch (const platform::EAtomicFileError& e) {
    if (e.NameTaken()) throw EDecodeError(e.what());
    throw EDecodeError(output_.Path() + ": cannot write the image: " + std::strerror(e.Error()));
  }
}

}  // namespace pellmark::decoder
