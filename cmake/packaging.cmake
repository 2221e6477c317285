# The packages CPack makes: on Linux the Debian packages, one per install
# component, named and split as Debian does; on Windows a zip per
# architecture. Each is named with the version.
set(CPACK_PACKAGE_NAME MarvotNavigate)
set(CPACK_PACKAGE_VENDOR "MarvotNavigate")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MarvotNavigate developers <marvot-navigate@users.noreply.invalid>")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(MARVOT_PACKAGE_ARCH x86)
  else()
    set(MARVOT_PACKAGE_ARCH x64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME MarvotNavigate-${PROJECT_VERSION}-windows-${MARVOT_PACKAGE_ARCH})
  include(CPack)
  return()
endif()

# Debian: the runtime libraries, what a host builds with, the command-line
# program and the Python package, each with versioned Depends on the others
# and its copyright and changelog in /usr/share/doc/<package>.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Depends on the C and C++ runtimes from what the binaries link; shlibs for
# the library package, so that what links it depends on this version or later.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Read by cpack as it runs (cmake/debian/cpack_options.cmake.in).
set(MARVOT_CONFIGURED_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateCPackOptions.cmake)
configure_file(cmake/debian/cpack_options.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(MARVOT_DEB_VERSION_DEPENDS "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libmarvot-navigate${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
# ldconfig runs from dpkg's trigger once for all the packages that install libraries.
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION
  "river network navigation: shared libraries
Navigates river networks given as a flow table: the reaches downstream and
upstream of a start, along the main path or with every branch, distances
along the links and the nearest targets of many starts.
.
This package holds libMarvotNavigate, whose one function drainnavigation
answers a request string with a results file, and libmarvot, the library
for programs that open a table once and navigate it many times.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmarvot-navigate-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME} ${MARVOT_DEB_VERSION_DEPENDS}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "river network navigation: development files
Navigates river networks given as a flow table: the reaches downstream and
upstream of a start, distances along the links and nearest targets.
.
This package holds the headers marvot_navigate.h and marvot.h, the links
that a linker finds the libraries by, the CMake package MarvotNavigate
(targets MarvotNavigate::MarvotNavigate and MarvotNavigate::marvot) and the
pkg-config files marvot-navigate.pc and marvot.pc.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME marvot-navigate)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "river network navigation: command-line program
Navigates river networks given as a flow table: the reaches downstream and
upstream of a start, along the main path or with every branch.
.
This package holds marvot-navigate, which runs one request, many starts at
once (batch), the checks of a flow table (check), distances along the links
(distance) and the nearest targets of many starts (nearest).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-marvot)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3, python3-numpy, ${CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME} ${MARVOT_DEB_VERSION_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-pandas)
# dpkg wants its maintainer scripts under their own names.
foreach(script postinst prerm)
  configure_file(cmake/debian/python-${script} ${CMAKE_CURRENT_BINARY_DIR}/debian/python/${script}
    COPYONLY)
  list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/python/${script})
endforeach()
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
  "river network navigation: Python 3 package
Navigates river networks given as a flow table: the reaches downstream and
upstream of a start, distances along the links and nearest targets.
.
This package holds the Python module marvot: a flow table opened once and
navigated many times, with the answers as numpy arrays (pandas frames when
python3-pandas is installed).")

set(CPACK_COMPONENTS_ALL libraries development)
if(MARVOT_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
if(MARVOT_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

# Each package's copyright and changelog, in the packages alone: a plain
# `cmake --install` leaves them out (EXCLUDE_FROM_ALL), CPack installs them
# by component. The changelog is dated by the last commit when there is one,
# so that a package built twice is the same.
execute_process(COMMAND git log -1 --format=%aD
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  OUTPUT_VARIABLE MARVOT_DEB_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT MARVOT_DEB_DATE)
  string(TIMESTAMP MARVOT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(MARVOT_DEB_PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MARVOT_DEB_PACKAGE})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/debian/${MARVOT_DEB_PACKAGE})
  configure_file(cmake/debian/changelog.in ${stage}/changelog @ONLY)
  if(MARVOT_GZIP)
    execute_process(COMMAND ${MARVOT_GZIP} -9nf ${stage}/changelog)
    install(FILES ${stage}/changelog.gz DESTINATION ${doc}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  install(FILES cmake/debian/copyright DESTINATION ${doc}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/marvot-navigate
  COMPONENT tools EXCLUDE_FROM_ALL)
install(FILES docs/python.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-marvot
  COMPONENT python EXCLUDE_FROM_ALL)

include(CPack)
