# marvot: the library for programs (include/marvot.h), libmarvot.so on Linux
# and marvot.dll on Windows, over the same core as MarvotNavigate.

add_library(marvot
  src/api/open.cpp
  src/api/handles.cpp
  src/api/status.cpp
  src/api/distances.cpp
  src/api/attributes.cpp
  src/api/host_request.cpp
  src/api/open_source.cpp)
# The same name in the tree as a host finds installed.
add_library(MarvotNavigate::marvot ALIAS marvot)
target_compile_definitions(marvot PRIVATE MARVOT_BUILDING_LIBRARY=1)
marvot_link_core(marvot)
# marvot_open_source: a shared library reads sources through GDAL where the
# build has it; a static archive, which a host links as one file, and the
# DLLs carry the reader that says "built without GDAL".
if(BUILD_SHARED_LIBS)
  target_link_libraries(marvot PRIVATE $<BUILD_INTERFACE:marvot_native>)
else()
  target_sources(marvot PRIVATE $<TARGET_OBJECTS:marvot_native_stub>)
endif()
target_link_libraries(marvot PRIVATE $<BUILD_INTERFACE:marvot_conversion_warnings>)
target_include_directories(marvot INTERFACE
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(marvot PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
if(WIN32)
  # marvot.dll, its exports named by the .def alone (cdecl: no decoration).
  target_sources(marvot PRIVATE src/api/marvot.def)
  set_target_properties(marvot PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  target_link_options(marvot PRIVATE -static-libgcc -static-libstdc++)
else()
  set_target_properties(marvot PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()
if(NOT WIN32 AND BUILD_SHARED_LIBS)
  target_link_options(marvot PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/src/api/exports.map"
    "LINKER:--exclude-libs,ALL")
  set_property(TARGET marvot APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/api/exports.map)
endif()
