# marvot: the library for programs (include/marvot.h), libmarvot.so on Linux
# and marvot.dll on Windows, over the same core as MarvotNavigate.

add_library(marvot SHARED
  src/api/open.cpp
  src/api/handles.cpp
  src/api/status.cpp
  src/api/distances.cpp
  src/api/host_request.cpp)
add_library(Marvot::marvot ALIAS marvot)
target_compile_definitions(marvot PRIVATE MARVOT_BUILDING_LIBRARY=1)
target_link_libraries(marvot PRIVATE marvot_core marvot_conversion_warnings)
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
  target_link_options(marvot PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/src/api/exports.map"
    "LINKER:--exclude-libs,ALL")
  set_property(TARGET marvot APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/api/exports.map)
endif()

# Installed with the other libraries and found by the same CMake package
# (MarvotNavigate::marvot); the Python package goes into the prefix's
# dist-packages with the library beside it, where it looks first.
install(TARGETS marvot EXPORT MarvotNavigateTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/marvot.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES src/api/marvot.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  set(MARVOT_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the Python package, under the prefix")
  install(DIRECTORY python/marvot DESTINATION ${MARVOT_PYTHON_DIR}
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
  install(FILES $<TARGET_FILE:marvot> DESTINATION ${MARVOT_PYTHON_DIR}/marvot
    RENAME libmarvot.so)
endif()
