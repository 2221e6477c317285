# What `cmake --install` puts into a prefix, the CMake package and the
# pkg-config file that find it there, and the packages CPack makes.
include(CMakePackageConfigHelpers)

set(MARVOT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MarvotNavigate)

install(TARGETS MarvotNavigate EXPORT MarvotNavigateTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS marvot-navigate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/marvot_navigate.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(WIN32)
  install(FILES docs/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME WINDOWS.md)
  if(MARVOT_WINDOWS_X86)
    install(FILES src/entry/MarvotNavigate_x86_import.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RENAME MarvotNavigate.def)
  else()
    install(FILES src/entry/MarvotNavigate.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

install(EXPORT MarvotNavigateTargets NAMESPACE MarvotNavigate::
  DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/MarvotNavigateConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfig.cmake
  INSTALL_DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MarvotNavigateConfigVersion.cmake
  DESTINATION ${MARVOT_CMAKE_PACKAGE_DIR})

# Paths in the .pc file follow the prefix it is installed in, whatever
# --prefix `cmake --install` is given.
file(RELATIVE_PATH MARVOT_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(cmake/marvot-navigate.pc.in ${CMAKE_CURRENT_BINARY_DIR}/marvot-navigate.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/marvot-navigate.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Packages: a .deb on Linux, a zip per architecture for Windows, each named
# with the version.
set(CPACK_PACKAGE_NAME MarvotNavigate)
set(CPACK_PACKAGE_VENDOR "MarvotNavigate")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MarvotNavigate developers")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(MARVOT_PACKAGE_ARCH x86)
  else()
    set(MARVOT_PACKAGE_ARCH x64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME MarvotNavigate-${PROJECT_VERSION}-windows-${MARVOT_PACKAGE_ARCH})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME marvot-navigate)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
