#pragma once
// A shared library opened when it is first needed rather than linked. GDAL and netCDF bring
// a hundred libraries with them, whose loading and relocation would otherwise cost every run
// of every program about 30 MB and a good part of a short decode's time, though only a map
// or a projection ever calls them.
//
// Opened once for the process by its soname (RTLD_NOW, so a missing symbol shows at the
// first use, not at some later call) and never closed: such libraries keep global state that
// does not survive being unloaded. Raises ESharedLibraryError naming the library and what the
// loader said.
#include <stdexcept>
#include <string>

namespace pellmark::platform {

class ESharedLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSharedLibrary {
 public:
  explicit TSharedLibrary(std::string soname);

  const std::string& Name() const { return name_; }

  // The function of that name, cast to the type of the declaration it is to replace:
  //   auto open = library.Function<decltype(nc_open)>("nc_open");
  template <typename TFunction>
  TFunction* Function(const char* symbol) const {
    return reinterpret_cast<TFunction*>(Symbol(symbol));
  }

  // True when a library of that soname is mapped into this process.
  static bool IsLoaded(const std::string& soname);

 private:
  void* Symbol(const char* symbol) const;

  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace pellmark::platform
