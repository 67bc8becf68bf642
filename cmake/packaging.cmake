# Install rules and packages: a .deb on Linux, a .zip holding vorlix.exe from the Windows build.
#   cpack --config build/CPackConfig.cmake -G DEB     (scripts/package makes both)
include(GNUInstallDirs)

# On Windows the programs sit at the top of the archive, beside nothing else.
if(WIN32)
  set(vx_bindir .)
else()
  set(vx_bindir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vorlix vorlix-check vorlix-pictures RUNTIME DESTINATION ${vx_bindir} COMPONENT program)
install(TARGETS dbfwrite RUNTIME DESTINATION ${vx_bindir} COMPONENT writer EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Picture helper of the inventory and sales application: finds a record's image folder and supplier picture")
set(CPACK_PACKAGE_CONTACT "vorlix maintainers <vorlix@localhost>")
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "vorlix")
set(CPACK_COMPONENT_WRITER_DISPLAY_NAME "dbfwrite, the test-data writer")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_COMPONENTS_ALL program writer)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vorlix)
  set(CPACK_DEBIAN_WRITER_PACKAGE_NAME vorlix-dbfwrite)
  set(CPACK_DEBIAN_WRITER_DESCRIPTION
      "Writes DBF tables and NTX indexes from a readable description, for tests and samples")
  # A statically linked program depends on nothing; a dynamic build asks dpkg what it needs.
  if(NOT VX_STATIC OR VX_SANITIZE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

include(CPack)
