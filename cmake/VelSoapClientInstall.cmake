# Installation: the client library (with version and soname), the host's shared
# libraries it links, the public headers, a CMake package (find_package(VelSoapClient)
# gives VelSoapClient::velsoapclient) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(vsc_host_libs GLOBAL PROPERTY VSC_HOST_SHARED_LIBRARIES)

# What a host needs besides the library file: the public headers, and the host
# libraries whose types (kfx::SecureString) and seams the interface uses.
target_include_directories(velsoapclient INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/VelSoapClient/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(velsoapclient INTERFACE ${vsc_host_libs})
set_target_properties(velsoapclient PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS velsoapclient ${vsc_host_libs}
  EXPORT VelSoapClientTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/VelSoapClient/include/VelSoapClient
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
# The host headers keep their paths from the repository root ("host/evpump/evpump.h").
# Test doubles (log capture, scripted edge utilities, fixed resolver) stay out.
set(vsc_test_only_headers kfxlogcapture.h scriptededgeutils.h fixed_resolver.h)
set(vsc_header_excludes "")
foreach(h ${vsc_test_only_headers})
  list(APPEND vsc_header_excludes PATTERN ${h} EXCLUDE)
endforeach()
foreach(lib ${vsc_host_libs})
  string(REGEX REPLACE "^vsc_host_" "" dir ${lib})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/${dir}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/host
    FILES_MATCHING PATTERN "*.h" ${vsc_header_excludes})
endforeach()

set(vsc_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VelSoapClient)
install(EXPORT VelSoapClientTargets
  NAMESPACE VelSoapClient::
  DESTINATION ${vsc_cmake_dir})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/VelSoapClientConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelSoapClientConfig.cmake
  INSTALL_DESTINATION ${vsc_cmake_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/VelSoapClientConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/VelSoapClientConfig.cmake
  ${PROJECT_BINARY_DIR}/VelSoapClientConfigVersion.cmake
  DESTINATION ${vsc_cmake_dir})

# pkg-config: -lvelsoapclient and the host libraries, in link order.
set(vsc_pc_libs "-lvelsoapclient")
foreach(lib ${vsc_host_libs})
  get_target_property(name ${lib} OUTPUT_NAME)
  string(APPEND vsc_pc_libs " -l${name}")
endforeach()
file(RELATIVE_PATH vsc_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" vsc_pc_up "${vsc_pc_up}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velsoapclient.pc.in
  ${PROJECT_BINARY_DIR}/velsoapclient.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velsoapclient.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
