# Installation and the Debian package (Linux builds).
#
#   cmake --install build/release --prefix P     P/bin/OrxConsole and the tools
#   cd build/release && cpack -G DEB             orx_VERSION_ARCH.deb
#
# Layout under the prefix:
#   bin/                      OrxConsole and the orx-* programs
#   LIBDIR/orx/               ORX.so, its settings file ORX.passwords and the
#                             private shared libraries (orxplat, orxcom, orxsim,
#                             orxhandler); the programs find them through a
#                             relative run path, so the tree can move
#   share/orx/scenarios/      the handler simulator's scenarios
#   share/orx/ORX.idl         the control's interface description
#   share/doc/orx/            the README with docs/ and samples/ beside it, as
#                             in the source tree, so that its links hold
#                             (cmake/OrxDocs.cmake)
#   share/man/man1/           a manual page for every program, made from its
#                             --help by help2man
#
# The installed console registers the installed module itself: when the class
# registry (ORX_COM_REGISTRY, else the user's) has no ORX or names a module
# file that is gone, it registers LIBDIR/orx/ORX.so there on its first start.
#
# The target orx-programs builds everything installed (scripts/run.sh builds
# it too, so every program the README names is there).

include(GNUInstallDirs)
set(ORX_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/orx)
set(ORX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orx)
set(ORX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orx)

set(orx_libraries orxplat orxcom orxsim orxhandler)
# Every installed program with the line its manual page names it by. The
# README's "Programs" section lists the same programs (the test
# install_names_every_program and scripts/test-install.sh hold the two alike).
set(orx_programs
    "OrxConsole=test console of the ORX control"
    "orx-regsvr=registers an in-process server such as ORX.so in the class registry"
    "orx-board-server=serves the simulated interface board on a socket"
    "orx-handler-sim=plays the handler on a simulated board: scenarios, a prompt, recorded traces"
    "orx-handler-server=plays the handler on a simulated board served over TCP"
    "orx-trace-diff=compares two message traces message by message"
    "orx-password-digest=makes and checks the password settings file of the ORX control"
    "orx-link-demo=runs the link against the simulated board and shows what passes"
    "orx-gem=serves GEM over HSMS-SS for the handler, hosting the ORX control")
set(orx_program_names)
foreach(entry ${orx_programs})
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" purpose "${entry}")
  set(orx_purpose_${name} "${purpose}")
  list(APPEND orx_program_names ${name})
endforeach()
set(orx_programs ${orx_program_names})
set(orx_installed)
foreach(t ORX ${orx_libraries} ${orx_programs})
  if(TARGET ${t})
    list(APPEND orx_installed ${t})
  endif()
endforeach()

# The manual pages, from each program's --help (the programs answer it
# without a display and without a board). In a sanitizer build the leak check
# stays off here, so the exit code is the program's own.
find_program(ORX_HELP2MAN help2man REQUIRED)
find_program(ORX_GZIP gzip REQUIRED)
set(orx_man_pages)
foreach(t ${orx_programs})
  if(TARGET ${t})
    set(page ${CMAKE_BINARY_DIR}/man/${t}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
              ${ORX_HELP2MAN} --no-info --section=1 --source=ORX
              --version-string=${PROJECT_VERSION} "--name=${orx_purpose_${t}}"
              --output=${page} $<TARGET_FILE:${t}>
      COMMAND ${ORX_GZIP} -9nf ${page}
      DEPENDS ${t}
      COMMENT "Manual page of ${t}"
      VERBATIM)
    list(APPEND orx_man_pages ${page}.gz)
  endif()
endforeach()
add_custom_target(orx-man-pages ALL DEPENDS ${orx_man_pages})
add_custom_target(orx-programs DEPENDS ${orx_installed} orx-man-pages)

# Run paths: the module and the libraries look beside themselves, the programs
# in the module folder relative to bin/.
file(RELATIVE_PATH orx_bin_to_modules /p/${CMAKE_INSTALL_BINDIR} /p/${ORX_INSTALL_MODULEDIR})
foreach(t ORX ${orx_libraries})
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${t} LIBRARY DESTINATION ${ORX_INSTALL_MODULEDIR})
  endif()
endforeach()
foreach(t ${orx_programs})
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${orx_bin_to_modules}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET OrxConsole)
  # Where the installed console finds the module it registers.
  target_compile_definitions(OrxConsole
                             PRIVATE ORX_CONSOLE_MODULE_PATH="${orx_bin_to_modules}/ORX.so")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/panel/ORX.passwords DESTINATION ${ORX_INSTALL_MODULEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/scenarios/ DESTINATION ${ORX_INSTALL_DATADIR}/scenarios
        FILES_MATCHING PATTERN "*.sml")
install(FILES ${PROJECT_SOURCE_DIR}/control/ORX.idl DESTINATION ${ORX_INSTALL_DATADIR})
include(${CMAKE_CURRENT_LIST_DIR}/OrxDocs.cmake)
foreach(f ${orx_doc_files})
  get_filename_component(dir ${f} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${f} DESTINATION ${ORX_INSTALL_DOCDIR}/${dir})
endforeach()
install(FILES ${orx_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. Its library dependencies come from dpkg-shlibdeps; Qt's
# platform plugins (the offscreen one among them) and a font are loaded at run
# time, so they are named here.
set(CPACK_PACKAGE_NAME orx)
set(CPACK_PACKAGE_VENDOR "ORX")
set(CPACK_PACKAGE_CONTACT "ORX maintainers <orx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Operator interface of an IC test handler: the ORX control, its test console and tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)
