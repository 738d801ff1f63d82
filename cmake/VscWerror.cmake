# Warnings as errors for our own code only. vsc_werror(<dir>...) walks the
# targets made in those folders and below and gives every compiled one
# -Werror; a source file that is generated (soapcpp2's output, anything in the
# build tree) or lies outside the source tree (the engine's own code) gets
# -Wno-error after it, so its warnings stay warnings. A target that is not
# ours at all opts out with the target property VSC_NO_WERROR.
function(vsc_werror)
  foreach(dir ${ARGN})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      vsc_werror(${subdirs})
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(foreign ${target} VSC_NO_WERROR)
      if(foreign OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      target_compile_options(${target} PRIVATE -Werror)
      # The sanitizers' instrumentation, with optimisation, makes g++ see
      # uninitialised reads inside library headers (regex, Beast) that are
      # not there; they stay warnings in such builds.
      if(VSC_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
      endif()
      get_target_property(sourceDir ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE file)
        get_source_file_property(generated ${file} TARGET_DIRECTORY ${target} GENERATED)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${file} NORMALIZE inSource)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${file} NORMALIZE inBuild)
        if(generated OR inBuild OR NOT inSource)
          set_property(SOURCE ${file} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
