// Both executables are GUI programs: an exception that escapes has no console to
// be described on. libstdc++'s default terminate handler would describe it, and
// so link the whole C++ name demangler (about 45 KB) into each executable. This
// one, defined here, takes its place and ends the process as std::terminate
// does, without the description.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
