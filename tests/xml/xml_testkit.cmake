# Test equipment for the XML code: every operation's response reader with a
# sample answer (operations.*) and the helpers that write objects to text and
# feed text to the readers (xml_io.*). Not part of the shipped library; each
# folder whose tests, benchmarks or fuzzers use it includes this file.
if(NOT TARGET vsc_xml_testkit)
  add_library(vsc_xml_testkit STATIC
    ${CMAKE_CURRENT_LIST_DIR}/operations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xml_io.cpp)
  target_include_directories(vsc_xml_testkit PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vsc_xml_testkit PUBLIC vsc_binding_gen)
endif()
