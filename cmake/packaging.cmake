# Install rules and packages: two .debs on Linux (vorlix with the programs of the "program"
# component, vorlix-dbfwrite with the test-data writer), a .zip with the .exes on Windows.
#   cpack --config build/CPackConfig.cmake -G DEB     (scripts/package makes both)
# Every program made with vx_program() is installed into its component's package, with its manual
# page and, when it is static, its lintian override; a new program needs no line here.
include(GNUInstallDirs)

get_property(vx_programs GLOBAL PROPERTY VX_PROGRAMS)
# The packages, by component.
set(vx_package_program vorlix)
set(vx_package_writer vorlix-dbfwrite)

# The changelog's latest entry names the version (which must be the project's) and the maintainer.
file(STRINGS packaging/changelog vx_changelog_head LIMIT_COUNT 1)
if(NOT vx_changelog_head MATCHES "^vorlix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its latest entry is not for ${PROJECT_VERSION}")
endif()
file(STRINGS packaging/changelog vx_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" vx_maintainer "${vx_changelog_trailer}")

# Everything the packages hold: scripts/package builds this target.
add_custom_target(vx_packaged)
set(vx_packaged_programs)

if(WIN32)
  # The programs sit at the top of the archive, beside the licence and a short README.
  foreach(p IN LISTS vx_programs)
    get_property(component TARGET ${p} PROPERTY VX_COMPONENT)
    if(component STREQUAL program)
      install(TARGETS ${p} RUNTIME DESTINATION . COMPONENT program)
      add_dependencies(vx_packaged ${p})
      list(APPEND vx_packaged_programs $<TARGET_FILE:${p}>)
    endif()
  endforeach()
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT program)
  install(FILES packaging/README-windows.txt DESTINATION . RENAME README.txt COMPONENT program)
else()
  set(vx_static OFF)
  if(VX_STATIC AND NOT VX_SANITIZE AND NOT APPLE)
    set(vx_static ON)
  endif()
  # Manual pages and the changelog, gzipped as Debian wants them (best compression, no name or
  # time stamp in the header), made along with the programs.
  set(vx_doc ${PROJECT_BINARY_DIR}/packaging)
  configure_file(packaging/changelog ${vx_doc}/changelog COPYONLY)
  set(vx_gzipped ${vx_doc}/changelog.gz)
  add_custom_command(OUTPUT ${vx_doc}/changelog.gz
                     COMMAND gzip -9nkf ${vx_doc}/changelog
                     DEPENDS ${vx_doc}/changelog)
  foreach(p IN LISTS vx_programs)
    get_property(component TARGET ${p} PROPERTY VX_COMPONENT)
    set(package ${vx_package_${component}})
    set(exclude)
    if(NOT component STREQUAL program)
      set(exclude EXCLUDE_FROM_ALL)  # a plain install is the programs a shop needs
    endif()
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component} ${exclude})
    configure_file(doc/man/${p}.1.in ${vx_doc}/man/${p}.1 @ONLY)
    add_custom_command(OUTPUT ${vx_doc}/man/${p}.1.gz
                       COMMAND gzip -9nkf ${vx_doc}/man/${p}.1
                       DEPENDS ${vx_doc}/man/${p}.1)
    list(APPEND vx_gzipped ${vx_doc}/man/${p}.1.gz)
    install(FILES ${vx_doc}/man/${p}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${component} ${exclude})
    get_property(dynamic TARGET ${p} PROPERTY VX_DYNAMIC)
    if(dynamic)
      set(vx_any_dynamic ON)
    endif()
    if(vx_static AND NOT dynamic)
      string(APPEND vx_overrides_${component}
             "# Static on purpose: a run is mostly process start-up, and the dynamic loader's\n"
             "# work would be added to every run (see the README's Performance section).\n"
             "${package}: statically-linked-binary [usr/${CMAKE_INSTALL_BINDIR}/${p}]\n")
    endif()
    list(APPEND vx_components ${component})
  endforeach()
  # vorlix-pictures' libvips module, in the package's private library folder, where the program
  # looks for it from its own path (src/imaging/module.h).
  if(TARGET vorlix-imaging)
    install(TARGETS vorlix-imaging LIBRARY DESTINATION ${VX_IMAGING_MODULE_DIR} COMPONENT program)
  endif()
  add_custom_target(vx_package_files DEPENDS ${vx_gzipped})
  foreach(p IN LISTS vx_programs)
    add_dependencies(${p} vx_package_files)
    add_dependencies(vx_packaged ${p})
    list(APPEND vx_packaged_programs $<TARGET_FILE:${p}>)
  endforeach()

  list(REMOVE_DUPLICATES vx_components)
  foreach(component IN LISTS vx_components)
    set(package ${vx_package_${component}})
    set(exclude)
    if(NOT component STREQUAL program)
      set(exclude EXCLUDE_FROM_ALL)
    endif()
    install(FILES packaging/copyright ${vx_doc}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} ${exclude})
    if(vx_overrides_${component})
      file(WRITE ${vx_doc}/${package}.lintian-overrides "${vx_overrides_${component}}")
      install(FILES ${vx_doc}/${package}.lintian-overrides
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
              COMPONENT ${component} ${exclude})
    endif()
  endforeach()
endif()

# A program built with the byte-lock check ends where a release carries on: the packages' build
# refuses one, naming it (scripts/package builds this target; the test build's own .deb, made by
# cpack alone in its package test, is never shipped).
add_custom_command(TARGET vx_packaged POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/refuse_lock_checks.cmake
                           ${vx_packaged_programs}
                   VERBATIM)

set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vorlix authors")
set(CPACK_PACKAGE_CONTACT "${vx_maintainer}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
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
  set(CPACK_COMPONENTS_ALL ${vx_components})
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${vx_package_program})
  set(CPACK_DEBIAN_WRITER_PACKAGE_NAME ${vx_package_writer})
  # The first line is the synopsis; the rest, the extended description. (No
  # CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it above every package's own synopsis.)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
      "picture helper for an inventory and sales application
vorlix is started by an inventory and sales application when a user attaches
a picture to a record: it looks the record's code up in the application's
DBF tables and NTX indexes, read-only, makes sure the record's image folder
exists, finds the supplier's picture and writes the answer to a result file.
.
vorlix-check checks those tables and indexes and says which file is wrong and
how. vorlix-pictures reports the supplier picture of every item, why an item
has none, and the pictures no item uses.")
  set(CPACK_DEBIAN_WRITER_DESCRIPTION
      "DBF and NTX test-data writer for vorlix
dbfwrite writes DBF tables and NTX indexes from a readable text description,
for the tests and samples of vorlix. A shop needs only the vorlix package.")
  # A static program needs no shared library; a dynamic one (vorlix-pictures, or any in a
  # VX_STATIC off or sanitizer build), and the libvips module, have dpkg-shlibdeps say what the
  # package needs.
  if(NOT vx_static OR vx_any_dynamic OR TARGET vorlix-imaging)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

include(CPack)
