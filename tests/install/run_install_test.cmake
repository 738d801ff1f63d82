# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#       [-DSANITIZE=...] -P run_install_test.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  message("${out}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What the package promises to put in place.
foreach(f
    lib/libvelsoapclient.so lib/libvelsoapclient.so.1 include/VelSoapClient/VelSoapClient.h
    include/host/strguard/strguard.h lib/cmake/VelSoapClient/VelSoapClientConfig.cmake
    lib/pkgconfig/velsoapclient.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Test doubles are not part of the package.
file(GLOB_RECURSE test_only RELATIVE ${prefix}
  ${prefix}/include/*kfxlogcapture.h ${prefix}/include/*scriptededgeutils.h ${prefix}/include/*fixed_resolver.h)
if(test_only)
  message(FATAL_ERROR "test-only headers installed: ${test_only}")
endif()

# A consumer built against instrumented libraries needs the same sanitizer runtime.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_cmake)
run(${WORK_DIR}/build/consumer_pkgconfig)
