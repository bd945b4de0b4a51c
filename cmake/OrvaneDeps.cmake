# Dependencies: Debian packages, plus whisper.cpp from the pinned npm tarball
# (scripts/pins) that scripts/setup unpacks into the dependency cache.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# PortAudio's host on Linux: the engine frees ALSA's configuration once the devices are listed.
pkg_check_modules(ALSA IMPORTED_TARGET alsa)
# International host names, converted the way libcurl converts them.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# Test servers only. Debian ships cpp-httplib compiled, with OpenSSL support.
find_library(ORVANE_HTTPLIB cpp-httplib REQUIRED)
add_library(orvane_httplib INTERFACE)
target_link_libraries(orvane_httplib INTERFACE ${ORVANE_HTTPLIB} OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(orvane_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)

set(ORVANE_WHISPER_DIR "${ORVANE_PIN_WHISPER_DIR}/${ORVANE_PIN_WHISPER_SOURCE}"
    CACHE PATH "whisper.cpp source tree (scripts/pins)")
if(NOT EXISTS "${ORVANE_WHISPER_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp not found at ${ORVANE_WHISPER_DIR}: run scripts/setup first")
endif()

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
foreach(opt WHISPER_BUILD_TESTS WHISPER_BUILD_EXAMPLES WHISPER_BUILD_SERVER
            GGML_NATIVE GGML_BLAS GGML_CCACHE)
  set(${opt} OFF CACHE BOOL "" FORCE)
endforeach()
# Spelled out: with SOURCE_DATE_EPOCH set, ggml would silently drop to SSE2.
foreach(opt GGML_AVX GGML_AVX2 GGML_FMA GGML_F16C GGML_BMI2 GGML_SSE42)
  set(${opt} ON CACHE BOOL "" FORCE)
endforeach()
# Recognition's thread pool: OpenMP, or whisper.cpp's own (bench_busy_desktop compares them).
option(ORVANE_WHISPER_OPENMP "whisper.cpp's threads from OpenMP instead of its own pool" ON)
set(GGML_OPENMP ${ORVANE_WHISPER_OPENMP} CACHE BOOL "" FORCE)
add_subdirectory("${ORVANE_WHISPER_DIR}" "${CMAKE_BINARY_DIR}/_deps/whisper" EXCLUDE_FROM_ALL SYSTEM)
