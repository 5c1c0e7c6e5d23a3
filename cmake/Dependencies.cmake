# Every Debian library the build uses is found here, once, from the top-level CMakeLists, so the
# imported targets below are visible to every folder. Units link these names; none calls find_* itself.
#
#   Threads::Threads          ZLIB::ZLIB               OpenSSL::Crypto        PNG::PNG
#   nlohmann_json::nlohmann_json
#   PkgConfig::SDL2           PkgConfig::EPOXY         PkgConfig::FREETYPE    PkgConfig::LIBZIP
#   PkgConfig::SQLITE3        PkgConfig::HIREDIS
#   vantor_imgui              ImGui core, its SDL2/OpenGL3 backends and the FreeType font builder
#   PkgConfig::avcodec        PkgConfig::avformat      PkgConfig::avutil      PkgConfig::swscale
#   PkgConfig::curl           PkgConfig::espeak_ng     PkgConfig::tesseract   PkgConfig::avahi_client
#   PkgConfig::cairo          PkgConfig::lept (Leptonica, Tesseract's images)
#   asio::asio (header-only, standalone mode)
#   GTest::gtest, GTest::gmock, GTest::gtest_main      (VANTOR_BUILD_TESTS)
#   benchmark::benchmark                               (VANTOR_BUILD_BENCH)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PNG REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET GLOBAL epoxy)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET GLOBAL hiredis)

# Debian's libimgui.a also holds the SDL2 and OpenGL3 backends and the FreeType font builder;
# pkg-config names the core include folder (and stb's), the backends' headers sit below it.
pkg_check_modules(imgui REQUIRED IMPORTED_TARGET GLOBAL imgui)
pkg_get_variable(IMGUI_INCLUDEDIR imgui includedir)
if(NOT EXISTS "${IMGUI_INCLUDEDIR}/backends/imgui_impl_sdl.h")
  message(FATAL_ERROR "ImGui's SDL2 backend header is missing below ${IMGUI_INCLUDEDIR}/backends")
endif()
add_library(vantor_imgui INTERFACE)
target_include_directories(vantor_imgui SYSTEM INTERFACE "${IMGUI_INCLUDEDIR}/backends")
target_link_libraries(vantor_imgui INTERFACE PkgConfig::imgui PkgConfig::FREETYPE PkgConfig::SDL2 ${CMAKE_DL_LIBS})

# Libraries for the units being added next: video, HTTP, speech, OCR, service discovery, 2D drawing.
pkg_check_modules(avcodec REQUIRED IMPORTED_TARGET GLOBAL libavcodec)
pkg_check_modules(avformat REQUIRED IMPORTED_TARGET GLOBAL libavformat)
pkg_check_modules(avutil REQUIRED IMPORTED_TARGET GLOBAL libavutil)
pkg_check_modules(swscale REQUIRED IMPORTED_TARGET GLOBAL libswscale)
pkg_check_modules(curl REQUIRED IMPORTED_TARGET GLOBAL libcurl)
pkg_check_modules(espeak_ng REQUIRED IMPORTED_TARGET GLOBAL espeak-ng)
pkg_check_modules(tesseract REQUIRED IMPORTED_TARGET GLOBAL tesseract)
pkg_check_modules(lept REQUIRED IMPORTED_TARGET GLOBAL lept)
pkg_check_modules(avahi_client REQUIRED IMPORTED_TARGET GLOBAL avahi-client)
pkg_check_modules(cairo REQUIRED IMPORTED_TARGET GLOBAL cairo)

# Debian's libasio-dev ships no pkg-config file: the header alone, used without Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio::asio INTERFACE IMPORTED GLOBAL)
target_include_directories(asio::asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(asio::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio::asio INTERFACE Threads::Threads)

if(VANTOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VANTOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
