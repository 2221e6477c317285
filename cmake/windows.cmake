# Windows-only settings: MarvotNavigate.dll with its one plain export, its
# import library, the command-line program and the test hosts. Included from
# the top-level CMakeLists.txt when the target is Windows.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MARVOT_WINDOWS_X86 TRUE)
else()
  set(MARVOT_WINDOWS_X86 FALSE)
endif()

# The compiler's run-time libraries go into each binary, so that nothing
# beyond KERNEL32.dll and msvcrt.dll is needed at run time.
set(MARVOT_WINDOWS_STATIC_RUNTIME -static-libgcc -static-libstdc++)

# The DLL: MarvotNavigate.dll, not libMarvotNavigate.dll. The module-definition
# file alone names the export; the function carries no dllexport, which on
# x86 would add the decorated drainnavigation@4 beside it.
target_sources(MarvotNavigate PRIVATE
  src/platform/windows/dll_main.cpp
  src/entry/MarvotNavigate.def)
set_source_files_properties(src/platform/windows/dll_main.cpp PROPERTIES
  COMPILE_OPTIONS "${MARVOT_WARNINGS}")
set_target_properties(MarvotNavigate PROPERTIES
  PREFIX ""
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib")
target_link_options(MarvotNavigate PRIVATE ${MARVOT_WINDOWS_STATIC_RUNTIME})
if(MARVOT_WINDOWS_X86)
  # The plain name in the .def resolves to the stdcall symbol
  # drainnavigation@4; said explicitly, the linker does it without a warning.
  target_link_options(MarvotNavigate PRIVATE "LINKER:--enable-stdcall-fixup")
endif()

# A version resource in the DLL and the program, from the one version.
enable_language(RC)
function(marvot_version_resource target file type description)
  set(MARVOT_RC_FILE ${file})
  set(MARVOT_RC_TYPE ${type})
  set(MARVOT_RC_DESCRIPTION ${description})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
marvot_version_resource(MarvotNavigate MarvotNavigate.dll VFT_DLL
  "MarvotNavigate: navigates river networks")
if(MARVOT_BUILD_TOOLS)
  marvot_version_resource(marvot-navigate marvot-navigate.exe VFT_APP
    "marvot-navigate: river network navigation from the command line")
endif()

# The import library that hosts link against. The linker's own one would
# offer drainnavigation under the export's plain name, while a 32-bit host
# compiled with the stdcall header asks for drainnavigation@4: dlltool -k
# maps that decorated name to the plain export.
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL (the toolchain files do)")
endif()
if(MARVOT_WINDOWS_X86)
  set(MARVOT_IMPORT_DEF ${CMAKE_CURRENT_SOURCE_DIR}/src/entry/MarvotNavigate_x86_import.def)
  set(MARVOT_DLLTOOL_MACHINE i386)
else()
  set(MARVOT_IMPORT_DEF ${CMAKE_CURRENT_SOURCE_DIR}/src/entry/MarvotNavigate.def)
  set(MARVOT_DLLTOOL_MACHINE i386:x86-64)
endif()
add_custom_command(TARGET MarvotNavigate POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} -k -m ${MARVOT_DLLTOOL_MACHINE}
          -d ${MARVOT_IMPORT_DEF} -D MarvotNavigate.dll
          -l $<TARGET_LINKER_FILE:MarvotNavigate>
  COMMENT "Writing the import library MarvotNavigate.lib"
  VERBATIM)
set_property(TARGET MarvotNavigate APPEND PROPERTY LINK_DEPENDS ${MARVOT_IMPORT_DEF})

# marvot-navigate.exe, from the same source as on Linux.
# The library's objects are linked into it, so its drainnavigation is
# declared as inside the library, not imported from the DLL.
if(MARVOT_BUILD_TOOLS)
  target_compile_definitions(marvot-navigate PRIVATE MARVOT_BUILDING_LIBRARY=1)
  target_compile_definitions(marvot_toolkit PRIVATE MARVOT_BUILDING_LIBRARY=1)
  target_link_options(marvot-navigate PRIVATE ${MARVOT_WINDOWS_STATIC_RUNTIME})
endif()

# The test hosts: one that loads the DLL at run time as Windows hosts do,
# one that links the import library through the public header.
add_executable(marvot-host tests/windows/host.c)
target_link_libraries(marvot-host PRIVATE marvot_warnings)
target_link_options(marvot-host PRIVATE -static-libgcc)

add_executable(marvot-c-host tests/windows/c_host.c)
target_include_directories(marvot-c-host PRIVATE include)
target_link_libraries(marvot-c-host PRIVATE marvot_warnings)
target_link_options(marvot-c-host PRIVATE -static-libgcc)
target_link_libraries(marvot-c-host PRIVATE MarvotNavigate)

# The platform layer's tests, built for Windows and run under wine, so that
# the text streams and the process end are proven on msvcrt too. GoogleTest
# is built here from its sources (Debian's googletest package).
set(MARVOT_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
  "GoogleTest sources, built for the Windows test programs")
if(EXISTS ${MARVOT_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  add_library(marvot_windows_gtest STATIC
    ${MARVOT_GTEST_SOURCE_DIR}/src/gtest-all.cc
    ${MARVOT_GTEST_SOURCE_DIR}/src/gtest_main.cc)
  # Our port header goes first: the win32-thread compilers lack std::mutex.
  target_include_directories(marvot_windows_gtest SYSTEM BEFORE
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/gtest_port
           ${MARVOT_GTEST_SOURCE_DIR}/include
    PRIVATE ${MARVOT_GTEST_SOURCE_DIR})

  add_subdirectory(tests/support)
  add_executable(marvot-platform-tests
    tests/platform_test.cpp
    $<TARGET_OBJECTS:marvot_entry>)
  target_compile_options(marvot-platform-tests PRIVATE ${MARVOT_WARNINGS}
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  target_link_libraries(marvot-platform-tests PRIVATE marvot_test_support marvot_core
    marvot_windows_gtest)
  target_link_options(marvot-platform-tests PRIVATE ${MARVOT_WINDOWS_STATIC_RUNTIME})
endif()

# marvot.dll, the library for programs: its version resource, and a C
# program linked against it through marvot.h, run under wine.
marvot_version_resource(marvot marvot.dll VFT_DLL
  "marvot: river network navigation for programs")
add_executable(marvot-program-host tests/api/program_host.c)
target_link_libraries(marvot-program-host PRIVATE marvot marvot_warnings)
target_link_options(marvot-program-host PRIVATE -static-libgcc)
