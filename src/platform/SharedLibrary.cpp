#include "platform/SharedLibrary.hpp"

#include <dlfcn.h>

namespace pellmark::platform {

namespace {

std::string LoaderMessage() {
  const char* message = ::dlerror();
  return message != nullptr ? message : "no reason given";
}

}  // namespace

TSharedLibrary::TSharedLibrary(std::string soname) : name_(std::move(soname)) {
  handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw ESharedLibraryError("cannot load " + name_ + ": " + LoaderMessage());
}

void* TSharedLibrary::Symbol(const char* symbol) const {
  ::dlerror();
  void* address = ::dlsym(handle_, symbol);
  if (address == nullptr) throw ESharedLibraryError(name_ + " has no " + symbol + ": " + LoaderMessage());
  return address;
}

bool TSharedLibrary::IsLoaded(const std::string& soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);  // RTLD_NOLOAD took a reference of its own
  return true;
}

}  // namespace pellmark::platform
