# Included by the top CMakeLists.txt after the tests are defined, in a
# sanitizer build only.
#
# The browser engine inside Qt WebEngine frees some of its own objects with a
# sized delete whose size is not the allocated one (seen when a page is torn
# down). ASan cannot suppress that report by library, so the test programs that
# link the browser engine get a built-in default that turns that one check off;
# the core tests keep it. Options given in ASAN_OPTIONS still apply on top.

add_library(lt_engine_asan_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/engine_asan_options.cpp)

get_property(_lt_tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY TESTS)
foreach(_t IN LISTS _lt_tests)
  if(NOT TARGET ${_t})
    continue()
  endif()
  get_target_property(_libs ${_t} LINK_LIBRARIES)
  if(linktally_controls IN_LIST _libs OR linktally_windows IN_LIST _libs OR linktally_app IN_LIST _libs)
    target_link_libraries(${_t} PRIVATE lt_engine_asan_options)
  endif()
endforeach()
