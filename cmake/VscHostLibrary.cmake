# The host's libraries are separate shared libraries in a real host process, so
# ours are too: a host that loads libvelsoapclient.so and links these sees the
# same seams (log sink, policy store, CA file, edge utilities, port setting) and
# the same secure-string key as the client library.
#
#   vsc_host_library(<name> OUTPUT_NAME <file name> SOURCES <files...>)
#
# makes the shared library target vsc_host_<name> (lib<file name>.so with the
# project's version), whose whole API is exported.
function(vsc_host_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME" "SOURCES")
  set(target vsc_host_${name})
  add_library(${target} SHARED ${arg_SOURCES})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    EXPORT_NAME ${arg_OUTPUT_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET default
    VISIBILITY_INLINES_HIDDEN OFF
    INSTALL_RPATH "$ORIGIN")
  set_property(GLOBAL APPEND PROPERTY VSC_HOST_SHARED_LIBRARIES ${target})
endfunction()
