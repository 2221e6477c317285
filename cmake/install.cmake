# What `cmake --install` puts into a prefix: the libraries, their headers,
# the CMake package and the pkg-config files that find them there, the
# command-line program and the Python package. Each file belongs to one
# component, the unit of the Debian packages (cmake/packaging.cmake):
#   libraries    the shared libraries
#   development  headers, .so links or static archives, CMake and pkg-config files
#   tools        marvot-navigate
#   python       the Python package
# The README and the copy of libmarvot.so beside the Python package belong
# to a plain install alone (components documentation and python_library).
include(CMakePackageConfigHelpers)

set(MARVOT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MarvotNavigate)

install(TARGETS MarvotNavigate marvot EXPORT MarvotNavigateTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/marvot_navigate.h include/marvot.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(MARVOT_BUILD_TOOLS)
  install(TARGETS marvot-navigate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
# The program's manual page, made from its --help where the build can run it.
find_program(MARVOT_GZIP gzip)
if(MARVOT_BUILD_TOOLS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND MARVOT_GZIP)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/marvot-navigate.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:marvot-navigate> -DNAME=marvot-navigate
      -DVERSION=${PROJECT_VERSION} "-DSUMMARY=river network navigation from the command line"
      -DOUT=${page} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manpage.cmake
    COMMAND ${MARVOT_GZIP} -9nf ${page}
    DEPENDS marvot-navigate ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Writing the manual page of marvot-navigate"
    VERBATIM)
  add_custom_target(marvot_manual_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
if(WIN32)
  install(FILES docs/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME WINDOWS.md
    COMPONENT documentation)
  if(MARVOT_WINDOWS_X86)
    install(FILES src/entry/MarvotNavigate_x86_import.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RENAME MarvotNavigate.def COMPONENT development)
  else()
    install(FILES src/entry/MarvotNavigate.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT development)
  endif()
  install(FILES src/api/marvot.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(EXPORT MarvotNavigateTargets NAMESPACE MarvotNavigate::
  DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(cmake/MarvotNavigateConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfig.cmake
  INSTALL_DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfigVersion.cmake
  DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR} COMPONENT development)

# The .pc files name the prefix they are installed under as an absolute
# path: pkg-config recognises the system's folders only so, and leaves
# -I/usr/include and -L of the multiarch folder out after the .deb install.
# That prefix is known only when installing (`--prefix`, CPack's /usr), so
# the files are written then.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(MARVOT_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(MARVOT_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# A static archive of C++ code also needs the C++ run-time that a C host's
# link does not bring (pkg-config --static).
set(MARVOT_PC_LIBS_PRIVATE "")
if(NOT BUILD_SHARED_LIBS)
  list(TRANSFORM MARVOT_CXX_RUNTIME_LIBRARIES PREPEND -l OUTPUT_VARIABLE MARVOT_PC_LIBS_PRIVATE)
  list(JOIN MARVOT_PC_LIBS_PRIVATE " " MARVOT_PC_LIBS_PRIVATE)
endif()
foreach(pc marvot-navigate marvot)
  # Everything but the prefix now; the prefix at install time.
  set(MARVOT_PC_PREFIX "@MARVOT_PC_PREFIX@")
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc.in @ONLY)
  install(CODE "set(MARVOT_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc.in\"
      \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc\" @ONLY)" COMPONENT development)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

# The Python package goes into the prefix's dist-packages. A plain install
# puts the library beside it, where it looks first; the .deb's package
# finds the system's (libmarvot-navigate1). Its version is written in
# python/marvot/_version.py, so that it builds from python/ alone; the
# build stops when that one and the header's differ.
file(STRINGS python/marvot/_version.py MARVOT_PYTHON_VERSION_LINE REGEX "^__version__ = ")
if(NOT MARVOT_PYTHON_VERSION_LINE STREQUAL "__version__ = \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "python/marvot/_version.py says ${MARVOT_PYTHON_VERSION_LINE}, "
    "marvot_navigate.h says ${PROJECT_VERSION}: give both the same version")
endif()
if(MARVOT_BUILD_PYTHON AND NOT WIN32)
  set(MARVOT_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the Python package, under the prefix")
  install(DIRECTORY python/marvot DESTINATION ${MARVOT_PYTHON_DIR} COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  install(FILES $<TARGET_FILE:marvot> DESTINATION ${MARVOT_PYTHON_DIR}/marvot
    RENAME libmarvot.so COMPONENT python_library)
endif()
