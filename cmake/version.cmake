# The version is set once, by project(VERSION) in the top-level CMakeLists.txt.
# The program reads it from a header written here; the man page and the Debian
# package take it from PROJECT_VERSION too (packaging/packaging.cmake).
configure_file(${PROJECT_SOURCE_DIR}/driver/version.h.in
               ${PROJECT_BINARY_DIR}/generated/driver/version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
