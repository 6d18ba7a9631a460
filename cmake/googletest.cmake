# GoogleTest for the unit tests: an installed package (libgtest-dev) where
# there is one, otherwise built here from GoogleTest's sources, which
# Debian's googletest package puts under /usr/src/googletest. Without either
# the program still builds, and the unit tests are replaced by one failing
# test that says what to install.
set(VIVIVED_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build the unit tests with when no installed GoogleTest is found")

# An installed GoogleTest is built against the system's C++ library,
# libstdc++ on Linux: a build with libc++ cannot link it, and builds its own.
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(_LIBCPP_VERSION cstddef VIVIVED_LIBCXX)
if(NOT VIVIVED_LIBCXX)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest_main AND EXISTS "${VIVIVED_GOOGLETEST_SOURCE}/CMakeLists.txt")
  # The test framework alone: no GoogleMock, and nothing of it is installed
  # or packaged.
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory("${VIVIVED_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # Its warnings are not this project's to fail on.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  message(STATUS "GoogleTest: built from ${VIVIVED_GOOGLETEST_SOURCE}")
endif()
