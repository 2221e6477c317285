# What a build makes, and how: the project's own build gets everything, a
# host that adds the project as a subfolder gets the library alone, built
# under its own warning policy. Included from the top-level CMakeLists.txt
# before the first target.

# CMake 3.21's PROJECT_IS_TOP_LEVEL, for 3.20.
if(CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  set(MARVOT_TOP_LEVEL ON)
else()
  set(MARVOT_TOP_LEVEL OFF)
endif()

option(MARVOT_BUILD_TOOLS "Build the command-line program marvot-navigate" ${MARVOT_TOP_LEVEL})
option(MARVOT_BUILD_PYTHON "Install the Python package marvot with the library" ${MARVOT_TOP_LEVEL})
# A newer compiler's new warning must not break a host's build.
option(MARVOT_WERROR "Treat warnings as errors" ${MARVOT_TOP_LEVEL})

# Shared libraries unless BUILD_SHARED_LIBS says otherwise. A host's own
# setting decides when it has one; when it has none, ours is a plain
# variable of this folder, so its own libraries keep CMake's default.
if(NOT DEFINED BUILD_SHARED_LIBS)
  if(MARVOT_TOP_LEVEL)
    option(BUILD_SHARED_LIBS "Build shared libraries (OFF: static archives)" ON)
  else()
    set(BUILD_SHARED_LIBS ON)
  endif()
endif()
if(WIN32 AND NOT BUILD_SHARED_LIBS)
  message(FATAL_ERROR "The Windows build makes DLLs: BUILD_SHARED_LIBS=OFF is for Linux")
endif()
if(MARVOT_BUILD_PYTHON AND NOT BUILD_SHARED_LIBS)
  # ctypes loads a shared library; a static build has none to give it.
  message(STATUS "MarvotNavigate: static libraries, so no Python package")
  set(MARVOT_BUILD_PYTHON OFF)
endif()

# Installed programs find the installed libraries from where they are,
# under whatever prefix `cmake --install` is given. A library folder the
# system searches anyway (/usr's, as in the .deb) needs no search path.
if(NOT WIN32 AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(CMAKE_INSTALL_RPATH "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH MARVOT_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${MARVOT_BIN_TO_LIB}")
  endif()
endif()

# What a C host's link lacks for a static archive of C++ code: the C++
# run-time libraries (libstdc++ and libm with g++).
set(MARVOT_CXX_RUNTIME_LIBRARIES "")
foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(NOT lib IN_LIST CMAKE_C_IMPLICIT_LINK_LIBRARIES)
    list(APPEND MARVOT_CXX_RUNTIME_LIBRARIES ${lib})
  endif()
endforeach()

# marvot_link_core(target): the library `target` is built over the core.
# A shared library takes it inside at link time; a static archive carries
# the core's objects itself, so that a host links one file, and names the
# C++ run-time for a C host. Either way the core stays out of the
# installed CMake package.
function(marvot_link_core target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:marvot_core>)
  if(NOT BUILD_SHARED_LIBS)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:marvot_core>)
    target_link_libraries(${target} INTERFACE ${MARVOT_CXX_RUNTIME_LIBRARIES})
  endif()
endfunction()

# marvot_tests_buildable(result): whether this build can run the tests. They
# drive the command-line program and load the shared libraries, and need
# GoogleTest; a build without them says so and leaves the tests out, but
# under CI (CI=true) stops, so that no test goes missing unseen.
function(marvot_tests_buildable result)
  set(missing "")
  if(NOT MARVOT_BUILD_TOOLS)
    list(APPEND missing "the command-line program (MARVOT_BUILD_TOOLS=ON)")
  endif()
  if(NOT BUILD_SHARED_LIBS)
    list(APPEND missing "shared libraries (BUILD_SHARED_LIBS=ON)")
  endif()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND missing "GoogleTest (Debian: libgtest-dev)")
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    if("$ENV{CI}" STREQUAL "true")
      set(level FATAL_ERROR)
    else()
      set(level WARNING)
    endif()
    message(${level} "The tests are not built: they need ${missing}. "
      "-DBUILD_TESTING=OFF says that this is meant.")
    set(${result} OFF PARENT_SCOPE)
  else()
    set(${result} ON PARENT_SCOPE)
  endif()
endfunction()
