# Hardening of the optimised builds of our own targets: fortified libc calls, stack canaries,
# position-independent executables, read-only relocations bound at start, and only the shared
# libraries actually used. The sanitizer builds go without: their runtimes intercept the same
# calls and want their own layout.
include(CheckCSourceCompiles)
include(CheckPIESupported)

if(ORVANE_SANITIZE OR ORVANE_TSAN OR ORVANE_FUZZ)
  return()
endif()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Level 3 needs the compiler's dynamic object sizes and glibc 2.34 or later.
set(CMAKE_REQUIRED_FLAGS "-O2")
check_c_source_compiles([=[
#include <features.h>
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 34)
#error glibc too old
#endif
int main(int argc, char** argv) { (void)argv; return (int)__builtin_dynamic_object_size(argv, 0) + argc; }
]=] ORVANE_HAVE_FORTIFY3)
unset(CMAKE_REQUIRED_FLAGS)
if(ORVANE_HAVE_FORTIFY3)
  set(_orvane_fortify 3)
else()
  set(_orvane_fortify 2)
endif()

set(_orvane_release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
target_compile_options(orvane_options INTERFACE
  "$<${_orvane_release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${_orvane_fortify};-fstack-protector-strong>")
target_link_options(orvane_options INTERFACE
  "$<${_orvane_release}:LINKER:-z,relro,-z,now;LINKER:--as-needed>")
unset(_orvane_release)
unset(_orvane_fortify)
