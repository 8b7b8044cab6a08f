# The installer of this Windows build (target `installer`, not part of the
# default build): ORX-<version>-x64-setup.exe or -x86-setup.exe in the build
# folder, made by NSIS from ORX.nsi.
find_program(ORX_MAKENSIS makensis)
if(ORX_MAKENSIS AND TARGET ORX AND TARGET orx-password-digest AND TARGET orx-handler-server
   AND TARGET orx-handler-sim AND TARGET orx-board-server AND TARGET OrxConsole)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(orx_installer_arch x64)
  else()
    set(orx_installer_arch x86)
  endif()
  set(orx_installer ${CMAKE_BINARY_DIR}/ORX-${PROJECT_VERSION}-${orx_installer_arch}-setup.exe)
  add_custom_command(OUTPUT ${orx_installer}
    COMMAND ${ORX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DARCH=${orx_installer_arch}
            -DBINDIR=${CMAKE_BINARY_DIR}/bin -DSRCDIR=${PROJECT_SOURCE_DIR}
            -DOUTFILE=${orx_installer} ${CMAKE_CURRENT_LIST_DIR}/ORX.nsi
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ORX.nsi ORX orx-password-digest orx-handler-server
            orx-handler-sim orx-board-server OrxConsole ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/control/ORX.idl
    COMMENT "Installer ORX-${PROJECT_VERSION}-${orx_installer_arch}-setup.exe")
  add_custom_target(installer DEPENDS ${orx_installer})
endif()
