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
#   share/doc/orx/README.md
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
set(orx_programs OrxConsole orx-regsvr orx-board-server orx-handler-server orx-handler-sim
                 orx-password-digest orx-link-demo orx-gem)
set(orx_installed)
foreach(t ORX ${orx_libraries} ${orx_programs})
  if(TARGET ${t})
    list(APPEND orx_installed ${t})
  endif()
endforeach()
add_custom_target(orx-programs DEPENDS ${orx_installed})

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
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ORX_INSTALL_DOCDIR})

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
